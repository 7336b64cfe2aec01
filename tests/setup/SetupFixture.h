// A small installation medium made in a test folder: "Setup/Setup.inf" and product folders with "Setup.ini",
// feature file and "CD.1"; and a model read from it.
#pragma once

#include <string>

#include "setup/SetupData.h"

namespace setuptest {

void WriteFile(const std::string& path, const std::string& text);
// A product folder: Setup.ini naming the product, its feature file (text as given) and, when cd1 is not empty,
// "CD.1".
void WriteProduct(const std::string& medium, const std::string& folder, const std::string& product,
                  const std::string& infx, const std::string& cd1 = std::string());
// "Setup/Setup.inf" with the [Ambrel] lines given (and further sections).
void WriteSetupInf(const std::string& medium, const std::string& text);
// A fresh model pointed at the medium (setup folder medium/Setup/), the language German.
SetupData& FreshModel(const std::string& medium);
// A product's feature file with a target and two features.
std::string TwoFeatureInfx(const std::string& version = "1.0", const std::string& regions = std::string());

} // namespace setuptest
