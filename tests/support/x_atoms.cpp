/*
 * Creates the listed X atoms on the default display and waits for the server before disconnecting;
 * false without a display.
 */
#include "gui_atoms.h"

#include <X11/Xlib.h>

namespace me::test {

bool internOnlyIfExistsAtoms() {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return false;
    for (const char* name : kOnlyIfExistsAtoms)
        XInternAtom(display, name, False);
    XSync(display, False);
    XCloseDisplay(display);
    return true;
}

} // namespace me::test
