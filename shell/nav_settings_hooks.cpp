/*
 * Keeps a single process-wide hook record, which setting replaces as a whole and reading returns
 * by reference.
 */
#include "shell/nav_settings_hooks.h"

namespace {
NavSettingsHooks& Hooks() {
    static NavSettingsHooks hooks;
    return hooks;
}
}  // namespace

void SetNavSettingsHooks(NavSettingsHooks hooks) { Hooks() = std::move(hooks); }

const NavSettingsHooks& GetNavSettingsHooks() { return Hooks(); }
