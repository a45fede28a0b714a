/* X-side truth of the scrolling workload: reads the number a row of the scrolling xterm shows
 * (BITS cells STEP pixels apart from X0 on row Y; a dark cell is a 1, most significant first)
 * from the root window every PERIOD_US and prints "v T N" whenever it changes, T in
 * CLOCK_REALTIME ms (the clock of Date.now()), for SECONDS; then "end COUNT".
 *   lineprobe X0 Y STEP BITS SECONDS PERIOD_US */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static double now_ms(void) {
    struct timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

int main(int argc, char **argv) {
    if (argc != 7) {
        fprintf(stderr, "usage: lineprobe X0 Y STEP BITS SECONDS PERIOD_US\n");
        return 2;
    }
    int x0 = atoi(argv[1]), y = atoi(argv[2]), step = atoi(argv[3]), bits = atoi(argv[4]);
    double seconds = atof(argv[5]);
    int period = atoi(argv[6]);
    if (step < 1 || bits < 1 || bits > 30 || seconds <= 0 || period < 100) {
        fprintf(stderr, "lineprobe: bad arguments\n");
        return 2;
    }
    Display *d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "lineprobe: cannot open display\n");
        return 1;
    }
    Window root = DefaultRootWindow(d);
    setvbuf(stdout, NULL, _IOLBF, 0);
    double end = now_ms() + seconds * 1000;
    long last = -1, changes = 0;
    while (now_ms() < end) {
        XImage *img = XGetImage(d, root, x0, y, step * bits, 1, AllPlanes, ZPixmap);
        double t = now_ms();
        if (!img) {
            fprintf(stderr, "lineprobe: XGetImage failed\n");
            return 1;
        }
        long v = 0;
        for (int b = 0; b < bits; b++) {
            unsigned long px = XGetPixel(img, b * step + step / 2, 0);
            int luma = (int)(((px >> 16) & 255) + ((px >> 8) & 255) + (px & 255)) / 3;
            v = (v << 1) | (luma < 128);
        }
        XDestroyImage(img);
        if (v != last) {
            printf("v %.3f %ld\n", t, v);
            last = v;
            changes++;
        }
        usleep(period);
    }
    printf("end %ld\n", changes);
    XCloseDisplay(d);
    return 0;
}
