#pragma once
// How the page switcher builds the pages of the higher folders
// (detector_setup/, workflow/). app/ registers one factory per PageCode (one
// list, app/composition_root.cpp); the switcher asks for a new page object
// each time it opens that page and runs it modally or shows it modelessly.
// A code without a factory is reported to the user and the GRAPH page comes
// back.
#include <functional>
#include <memory>

#include "pages/page_code.h"

struct PageContext;
class QDialog;

struct PageFactory {
    enum class Kind { kModal, kModeless };
    Kind kind = Kind::kModal;
    // Builds the page over the page context (the page sits on
    // context.window); may return null (the switcher then returns to the
    // GRAPH page). The context outlives every page.
    std::function<std::unique_ptr<QDialog>(PageContext& context, int pageCode)> create;
};

void RegisterPage(int pageCode, PageFactory factory);
void UnregisterPage(int pageCode);
void ClearPageRegistry();
// A copy of the registered factory; an empty create when none.
PageFactory FindPage(int pageCode);
