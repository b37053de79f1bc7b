// SPDX-License-Identifier: MIT
// Prints a PNG's pixels as "X,Y #aarrggbb", one a line, for shipped-app, which runs it as a
// source file:
//   java Pixel.java FILE X,Y...
import java.awt.image.BufferedImage;
import java.io.File;
import java.io.IOException;
import javax.imageio.ImageIO;

public final class Pixel {
    public static void main(String[] args) throws IOException {
        BufferedImage image = ImageIO.read(new File(args[0]));
        for (int i = 1; i < args.length; ++i) {
            String[] point = args[i].split(",");
            int x = Integer.parseInt(point[0]), y = Integer.parseInt(point[1]);
            System.out.printf("%d,%d #%08x%n", x, y, image.getRGB(x, y));
        }
    }
}
