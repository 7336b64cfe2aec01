// Choice of products and features, and the installation order.
#include "setup/ProductChoice.h"

#include <algorithm>

#include "hollix/StringFormat.h"
#include "setup/SetupSequence.h"
#include "win32/PromptService.h"

// Choice 0 leaves the product out, 1 installs it, and 2 keeps it as installed; an installed
// product cycles 0 to 1 to 2 to 0.
bool ToggleProduct(tProductInfo& product, int fixed)
{
    const int before = product.choice;
    if (fixed >= 0)
        product.choice = fixed;
    else if (product.installed)
        product.choice = (product.choice + 1) % 3;
    else
        product.choice = product.choice == 0 ? 1 : 0;
    if (product.features) {
        for (tFeatureInfo& f : *product.features) {
            // Present features that have no update, and fixed features, keep their choice.
            if ((f.installed && !f.update) || f.nFixed)
                continue;
            // Product 0 or 1 passes its value to each feature; product 2 lets each feature take
            // its default (1 when nDefault is set, else 0).
            f.choice = product.choice == 0 ? 0 : product.choice == 1 ? 1 : (f.nDefault ? 1 : 0);
        }
    }
    // Worked: a complete installed product without update at 0 becomes 1 with before 0, so true is
    // returned and the caller labels it for repair.
    return product.IsComplete() && !product.update && product.choice == 1 && before == 0;
}

void ToggleFeature(tProductInfo& product, int featureIndex, int fixed)
{
    if (!product.features || featureIndex < 0 || featureIndex >= static_cast<int>(product.features->size()))
        return;
    tFeatureInfo& f = (*product.features)[featureIndex];
    // A feature at 2 (present or fixed) cannot be toggled.
    if (f.choice == 2)
        return;
    f.choice = fixed >= 0 ? fixed : (f.choice == 0 ? 1 : 0);
    // Ticking a feature pulls a product at 0 up to 1.
    if (product.choice == 0 && f.choice == 1)
        product.choice = 1;
    // When no feature is at 1 and none at 2 awaits an update, the product drops back to 0, so
    // unticking the last feature also unticks the product.
    const bool anyLeft = std::any_of(product.features->begin(), product.features->end(), [](const tFeatureInfo& g) {
        return g.choice == 1 || (g.choice == 2 && g.update);
    });
    if (!anyLeft)
        product.choice = 0;
}

CString ProductLabel(const tProductInfo& product, bool repair)
{
    // The update label wins over the installed or repair label.
    if (product.update)
        return CStringFormat(u"%s (%s)", product.displayName, CString(u"Update"));
    // "reparieren" needs both the repair flag and choice 1; otherwise a complete product reads
    // "installiert".
    if (product.IsComplete())
        return CStringFormat(u"%s (%s)", product.displayName,
                             CString(repair && product.choice == 1 ? u"reparieren" : u"installiert"));
    return product.displayName;
}

CString FeatureLabel(const tFeatureInfo& feature)
{
    // A feature without its own text shows its name.
    const CString text = feature.text.IsEmpty() ? feature.name : feature.text;
    if (feature.update)
        return CStringFormat(u"%s (%s)", text, CString(u"Update"));
    if (feature.installed)
        return CStringFormat(u"%s (%s)", text, CString(u"installiert"));
    return text;
}

// Only choice 1 counts; products and features at 2 are already present and do not make the run
// worth starting.
bool AnythingChosen(const SetupData& data)
{
    for (const tProductInfo& p : data.products) {
        if (p.choice == 1)
            return true;
        if (p.features && std::any_of(p.features->begin(), p.features->end(),
                                      [](const tFeatureInfo& f) { return f.choice == 1; }))
            return true;
    }
    return false;
}

int GatherInstallOrder(SetupData& data, int pageResult)
{
    // Any result other than SETUP_NEXT passes through unchanged and leaves installOrder as it was.
    if (pageResult != SETUP_NEXT)
        return pageResult;
    data.installOrder.clear();
    // The order follows the products vector, which OrderProducts has arranged.
    for (int i = 0; i < static_cast<int>(data.products.size()); ++i) {
        if (data.products[i].choice == 1)
            data.installOrder.push_back(i);
    }
    // Products that need a CAD host: offer the medium's CAD module, else ask whether to go on without.
    for (size_t k = 0; k < data.installOrder.size(); ++k) {
        tProductInfo& p = data.products[data.installOrder[k]];
        // Skipped: products without their own installer, already installed ones, those naming no
        // host releases, and those IsCadHostPresent accepts.
        if (!p.ownInstaller || p.installed || p.supportedHostReleases.IsEmpty() || IsCadHostPresent(p))
            continue;
        auto module = std::find_if(data.products.begin(), data.products.end(),
                                   [](const tProductInfo& q) { return IsCadModuleProduct(q); });
        if (module != data.products.end()) {
            // With the medium's CAD module already chosen or installed, the step ends here with
            // SETUP_NEXT and the remaining ordered products are not checked.
            if (module->choice == 1 || module->installed)
                return SETUP_NEXT;
            // When the release list holds no '1', the module is chosen without asking; otherwise
            // the user decides.
            if (p.supportedHostReleases.Find(u'1') < 0 ||
                PromptMessageBox(CStringFormat(u"Das Programm '%s' erfordert ein vorinstalliertes AutoCAD-Programm.\n"
                                               u"Dieses wurde auf diesem System nicht gefunden.\n"
                                               u"Das Installationsmedium enthält das Programm '%s'.\n"
                                               u"Wollen Sie es installieren?",
                                               p.displayName, module->displayName),
                                 MB_YESNO | MB_ICONQUESTION) == IDYES) {
                module->choice = 1;
                const int moduleIndex = static_cast<int>(module - data.products.begin());
                // The module is removed from the order wherever it was and put first, so it
                // installs before the products that need it.
                data.installOrder.erase(std::remove(data.installOrder.begin(), data.installOrder.end(), moduleIndex),
                                        data.installOrder.end());
                data.installOrder.insert(data.installOrder.begin(), moduleIndex);
                return SETUP_NEXT;
            }
        }
        // Reached with no module on the medium or when the user declined it: No returns to the
        // page, Yes goes on with the next ordered product.
        if (PromptMessageBox(CStringFormat(u"Das Programm '%s' erfordert ein vorinstalliertes AutoCAD-Programm.\n"
                                           u"Dieses wurde auf diesem System nicht gefunden.\n"
                                           u"Wollen Sie trotzdem mit der Installation fortfahren?",
                                           p.displayName),
                             MB_YESNO | MB_ICONQUESTION) == IDNO)
            return SETUP_BACK;
    }
    // Here pageResult is always SETUP_NEXT, as other values returned earlier.
    return pageResult;
}
