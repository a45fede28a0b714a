/* A window of photo-like pixels for the healing workload: smooth gradients with fine noise,
 * which a content-chosen encoder sends lossy first.
 *   photowin X Y W H     stdin commands, one reply line each:
 *     draw SEED          -> XPutImage of the picture SEED, XSync: "ok T0 T1" (CLOCK_REALTIME ms)
 *     where              -> "where ABSX ABSY W H" (client area, root coordinates)
 *     quit
 * The same SEED always gives the same pixels; exposures redraw the last picture. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/select.h>
#include <time.h>

static double now_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

static void paint(XImage *img, int W, int H, unsigned seed) {
    unsigned state = seed * 2654435761u + 12345u;
    for (int y = 0; y < H; y++)
        for (int x = 0; x < W; x++) {
            state = state * 1103515245u + 12345u;
            int noise = (int)((state >> 16) & 31) - 16;
            int r = (x * 255 / W + (int)(seed * 37)) % 256 + noise;
            int g = (y * 255 / H + (int)(seed * 91)) % 256 - noise;
            int b = ((x + y) * 255 / (W + H) + (int)(seed * 53)) % 256 + noise / 2;
            r = r < 0 ? 0 : r > 255 ? 255 : r;
            g = g < 0 ? 0 : g > 255 ? 255 : g;
            b = b < 0 ? 0 : b > 255 ? 255 : b;
            XPutPixel(img, x, y, ((unsigned long)r << 16) | ((unsigned long)g << 8) | (unsigned long)b);
        }
}

int main(int argc, char **argv) {
    if (argc != 5) {
        fprintf(stderr, "usage: photowin X Y W H\n");
        return 2;
    }
    int X = atoi(argv[1]), Y = atoi(argv[2]), W = atoi(argv[3]), H = atoi(argv[4]);
    if (W < 1 || H < 1 || W > 4096 || H > 4096) {
        fprintf(stderr, "photowin: bad size\n");
        return 2;
    }
    Display *d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "photowin: cannot open display\n");
        return 1;
    }
    int s = DefaultScreen(d);
    if (DefaultDepth(d, s) != 24) {
        fprintf(stderr, "photowin: needs a 24-bit screen\n");
        return 1;
    }
    Window w = XCreateSimpleWindow(d, RootWindow(d, s), X, Y, W, H, 0, 0, 0);
    XSizeHints *sh = XAllocSizeHints();
    sh->flags = USPosition | USSize | PMinSize | PMaxSize;
    sh->x = X;
    sh->y = Y;
    sh->width = sh->min_width = sh->max_width = W;
    sh->height = sh->min_height = sh->max_height = H;
    XSetWMNormalHints(d, w, sh);
    XFree(sh);
    XStoreName(d, w, "qv-bench-photo");
    XSelectInput(d, w, ExposureMask);
    GC gc = XCreateGC(d, w, 0, NULL);
    XImage *img = XCreateImage(d, DefaultVisual(d, s), 24, ZPixmap, 0, malloc((size_t)W * H * 4), W, H, 32, 0);
    paint(img, W, H, 0);
    XMapWindow(d, w);
    XSync(d, False);
    setvbuf(stdout, NULL, _IOLBF, 0);
    char line[256];
    int xfd = ConnectionNumber(d);
    for (;;) {
        while (XPending(d)) {
            XEvent ev;
            XNextEvent(d, &ev);
            if (ev.type == Expose && ev.xexpose.count == 0) {
                XPutImage(d, w, gc, img, 0, 0, 0, 0, W, H);
                XSync(d, False);
            }
        }
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(0, &fds);
        FD_SET(xfd, &fds);
        if (select(xfd + 1, &fds, NULL, NULL, NULL) < 0) continue;
        if (!FD_ISSET(0, &fds)) continue;
        if (!fgets(line, sizeof line, stdin)) break;
        unsigned seed;
        if (sscanf(line, "draw %u", &seed) == 1) {
            double t0 = now_ms();
            paint(img, W, H, seed);
            XPutImage(d, w, gc, img, 0, 0, 0, 0, W, H);
            XSync(d, False);
            printf("ok %.3f %.3f\n", t0, now_ms());
        } else if (!strncmp(line, "where", 5)) {
            int ax, ay;
            Window child;
            XTranslateCoordinates(d, w, RootWindow(d, s), 0, 0, &ax, &ay, &child);
            printf("where %d %d %d %d\n", ax, ay, W, H);
        } else if (!strncmp(line, "quit", 4)) {
            break;
        } else {
            printf("err\n");
        }
    }
    XDestroyImage(img);
    XCloseDisplay(d);
    return 0;
}
