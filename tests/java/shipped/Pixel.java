// SPDX-License-Identifier: MIT
// Prints a PNG's pixel as "X,Y #rrggbb", for shipped-app, which runs it as a source file:
//   java Pixel.java FILE X Y
import java.awt.image.BufferedImage;
import java.io.File;
import java.io.IOException;
import javax.imageio.ImageIO;

public final class Pixel {
    public static void main(String[] args) throws IOException {
        BufferedImage image = ImageIO.read(new File(args[0]));
        int x = Integer.parseInt(args[1]), y = Integer.parseInt(args[2]);
        System.out.printf("%d,%d #%06x%n", x, y, image.getRGB(x, y) & 0xffffff);
    }
}
