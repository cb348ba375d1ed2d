/*
 * Puts plain windows of a known colour or picture on the X display and returns once their pixels
 * are seen there, so a test can read colours off them at once. A window is created unmapped,
 * handed to its owner, given a background, then mapped and polled. That order matters: the owner
 * destroys the window if a later step throws, and the background must be set before mapping for
 * the server to paint it unaided. The owners borrow the display connection, so they must go while
 * it is still open.
 */
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdlib>

#include "tests/e2e/desktop.h"

// Windows of known colours, shown where the tests put them and polled until on screen.
namespace zephalin::e2e {

// The sync makes the server carry out the destruction before the destructor returns, so a later
// look at the screen no longer meets this window.
FixtureWindow::~FixtureWindow() {
    XDestroyWindow(display_, window_);
    XSync(display_, False);
}

// The window comes back unmapped and without an owner; callers wrap it in a FixtureWindow before
// doing anything that can throw.
Window Desktop::create_window(Rect area, WindowKind kind) {
    XSetWindowAttributes attributes{};
    attributes.override_redirect = kind == WindowKind::override_redirect;
    Window window =
        XCreateWindow(display_, root(), area.x, area.y, static_cast<unsigned>(area.width),
                      static_cast<unsigned>(area.height), 0, CopyFromParent, InputOutput,
                      CopyFromParent, CWOverrideRedirect, &attributes);
    if (kind == WindowKind::managed) {
        // Placed where the test asks, as a user-positioned window would be.
        XSizeHints hints{};
        // These flags mark position and size as the user's choice, which a window manager honours
        // over its own placement policy.
        hints.flags = USPosition | USSize;
        hints.x = area.x;
        hints.y = area.y;
        hints.width = area.width;
        hints.height = area.height;
        XSetWMNormalHints(display_, window, &hints);
        XWMHints wm_hints{};
        wm_hints.flags = InputHint;
        wm_hints.input = True;
        XSetWMHints(display_, window, &wm_hints);
        XStoreName(display_, window, "zephalin-e2e fixture");
    }
    return window;
}

// Throws when the expected pixels do not show in time. For a 100x100 image the corners looked at
// are (0,0), (99,0), (0,99) and (99,99).
void Desktop::map_and_wait(Window window, WindowKind kind, const Image& expected) {
    XMapRaised(display_, window);
    XSync(display_, False);
    // A managed window lands where the window manager puts it, maybe partly under other
    // windows; one visible corner proves it is painted. An override-redirect window lies on top.
    bool shown = eventually([&] {
        std::vector<Window> clients = client_list();
        if (kind == WindowKind::managed && std::ranges::find(clients, window) == clients.end())
            return false;
        std::optional<Rect> area = inner_rect(window);
        if (!area || !viewable(window)) return false;
        int right = expected.width() - 1;
        int bottom = expected.height() - 1;
        const Point corners[] = {{0, 0}, {right, 0}, {0, bottom}, {right, bottom}};
        auto shows = [&](Point corner) {
            // The bounds test must come first: reading a pixel off the screen makes pixel_at throw
            // instead of counting the corner as not shown.
            Point at = area->origin() + corner;
            Size screen = screen_size();
            return Rect{0, 0, screen.width, screen.height}.contains(at) &&
                   pixel_at(at) == expected.at(corner);
        };
        return kind == WindowKind::managed ? std::ranges::any_of(corners, shows)
                                           : std::ranges::all_of(corners, shows);
    });
    if (!shown) fail("a fixture window never showed on screen");
}

std::unique_ptr<FixtureWindow> Desktop::show_color_window(Rect area, Rgb color, WindowKind kind) {
    Window window = create_window(area, kind);
    auto fixture = std::make_unique<FixtureWindow>(display_, window);
    XSetWindowBackground(display_, window, pixel_of(color));
    map_and_wait(window, kind, Image(area.width, area.height, color));
    return fixture;
}

std::unique_ptr<FixtureWindow> Desktop::show_image_window(Point at, const Image& image,
                                                          WindowKind kind) {
    Window window = create_window({at.x, at.y, image.width(), image.height()}, kind);
    auto fixture = std::make_unique<FixtureWindow>(display_, window);
    // A background pixmap lets the server repaint exposures without the harness's help.
    int screen = DefaultScreen(display_);
    Pixmap pixmap = XCreatePixmap(display_, window, static_cast<unsigned>(image.width()),
                                  static_cast<unsigned>(image.height()),
                                  static_cast<unsigned>(DefaultDepth(display_, screen)));
    XImage* picture = XCreateImage(display_, DefaultVisual(display_, screen),
                                   static_cast<unsigned>(DefaultDepth(display_, screen)), ZPixmap,
                                   0, nullptr, static_cast<unsigned>(image.width()),
                                   static_cast<unsigned>(image.height()), 32, 0);
    // Allocated with malloc because XDestroyImage releases the buffer with free, along with the
    // image itself.
    picture->data = static_cast<char*>(
        std::malloc(static_cast<std::size_t>(picture->bytes_per_line) * image.height()));
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            XPutPixel(picture, x, y, pixel_of(image.at({x, y})));
    GC gc = XCreateGC(display_, pixmap, 0, nullptr);
    XPutImage(display_, pixmap, gc, picture, 0, 0, 0, 0, static_cast<unsigned>(image.width()),
              static_cast<unsigned>(image.height()));
    XFreeGC(display_, gc);
    XDestroyImage(picture);
    XSetWindowBackgroundPixmap(display_, window, pixmap);
    // Only this client's name for the pixmap goes; the server keeps the contents as long as the
    // window uses them as its background.
    XFreePixmap(display_, pixmap);
    map_and_wait(window, kind, image);
    return fixture;
}

}  // namespace zephalin::e2e
