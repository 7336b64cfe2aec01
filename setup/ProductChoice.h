// The user's choice of products and features on the installations page, and the installation order made from
// it when the page ends.
#pragma once

#include "afx/CString.h"
#include "setup/SetupData.h"

// Toggles a product (fixed >= 0: sets that choice). An installed product cycles 0, 1, 2; one that is not
// installed switches between 0 and 1. Its features that may change follow. Returns whether the label should
// read "reparieren" (a complete product chosen again from 0).
bool ToggleProduct(tProductInfo& product, int fixed = -1);
// Toggles a feature (a present feature does not change); the product's choice follows.
void ToggleFeature(tProductInfo& product, int featureIndex, int fixed = -1);
// The item texts: "name (Update)", "name (installiert)", "name (reparieren)".
CString ProductLabel(const tProductInfo& product, bool repair);
CString FeatureLabel(const tFeatureInfo& feature);
// Whether any product or feature is chosen for installation (choice 1).
bool AnythingChosen(const SetupData& data);
// The part after the page: the installation order and the checks of products that need a CAD host. Returns the
// step's result (1204 on, 1200 the page again).
int GatherInstallOrder(SetupData& data, int pageResult);
