// Another X client for the hot-key tests: grabs one combination on the root window, as any
// desktop program or window manager might.
//
//   hotkeygrabber hold <modifier mask> <keysym> [numlock-only]   grab, print "grabbed", wait
//   hotkeygrabber probe <modifier mask> <keysym>                 exit 0 if the grab is free
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

constexpr xcb_keysym_t numLockKeysym = 0xff7f;

// Xvfb's keymap puts Num Lock on Mod2; read it anyway, as the hot-key service does.
uint16_t numLockMask(xcb_connection_t *connection, xcb_key_symbols_t *symbols)
{
    xcb_keycode_t *numLock = xcb_key_symbols_get_keycode(symbols, numLockKeysym);
    xcb_get_modifier_mapping_reply_t *mapping =
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr);
    uint16_t mask = 0;
    if (numLock && mapping) {
        const xcb_keycode_t *rows = xcb_get_modifier_mapping_keycodes(mapping);
        for (int modifier = 0; modifier < 8 && !mask; ++modifier) {
            for (int i = 0; i < mapping->keycodes_per_modifier; ++i) {
                if (rows[modifier * mapping->keycodes_per_modifier + i] == *numLock)
                    mask = uint16_t(1u << modifier);
            }
        }
    }
    std::free(numLock);
    std::free(mapping);
    return mask;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s hold|probe <modifier mask> <keysym> [numlock-only]\n", argv[0]);
        return 2;
    }
    const bool hold = std::strcmp(argv[1], "hold") == 0;
    const auto modifiers = uint16_t(std::strtoul(argv[2], nullptr, 0));
    const auto keysym = xcb_keysym_t(std::strtoul(argv[3], nullptr, 0));
    const bool numLockOnly = argc > 4 && std::strcmp(argv[4], "numlock-only") == 0;

    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection))
        return 2;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(connection);
    xcb_keycode_t *keycodes = xcb_key_symbols_get_keycode(symbols, keysym);
    if (!keycodes)
        return 2;
    const uint16_t numLock = numLockMask(connection, symbols);

    const uint16_t allStates[] = {0, numLock, XCB_MOD_MASK_LOCK, uint16_t(numLock | XCB_MOD_MASK_LOCK)};
    const uint16_t onlyNumLock[] = {numLock};
    const uint16_t *states = numLockOnly ? onlyNumLock : allStates;
    const int count = numLockOnly ? 1 : 4;
    bool refused = false;
    for (int i = 0; i < count; ++i) {
        const xcb_void_cookie_t cookie = xcb_grab_key_checked(connection, 0, root, modifiers | states[i], keycodes[0],
                                                              XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t *error = xcb_request_check(connection, cookie)) {
            refused = true;
            std::free(error);
        }
    }
    if (!hold)
        return refused ? 1 : 0;
    if (refused)
        return 1;
    std::printf("grabbed\n");
    std::fflush(stdout);
    pause(); // the test ends this process
    return 0;
}
