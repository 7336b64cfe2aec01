// The print engine's callbacks of the LV prints: bold prices and times by the position's markers, the carry-over
// sum written as "Übertrag" into the LV section and the page footer, and the page-wrap marker.
#pragma once

void OnPrintSection(int, int, void* pSection);
void OnPrintPreSection(int, int, void* pSection);
void OnPrintPage(int, int, void*);
