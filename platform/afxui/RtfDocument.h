// RTF codec between RTF text and QTextDocument: the paragraph model of win32/RtfText.h put into a document
// and taken out of one. Indents and tab stops are kept in twips through the document's own units (1 pixel =
// 15 twips, 96 pixels to the inch), so they come back exactly as read.
#pragma once

#include <string>
#include <string_view>

#include <QTextCharFormat>

#include "win32/RtfText.h"

class QTextDocument;
class QTextBlockFormat;

// Twips and document units.
inline constexpr double RTF_TWIPS_PER_PIXEL = 15.0;
inline double TwipsToDocUnits(int twips) { return twips / RTF_TWIPS_PER_PIXEL; }
int DocUnitsToTwips(double units);

// Replaces the document's contents by the paragraphs; runs without face or size take base's.
void RtfToDocument(const CRtfText& text, QTextDocument& doc, const QTextCharFormat& base);
// The document's paragraphs; formats equal to base's face and size are written as base's.
CRtfText DocumentToRtfText(const QTextDocument& doc);

// One character format of the model as a Qt format and back.
QTextCharFormat RtfCharToQt(const CRtfCharFormat& f, const QTextCharFormat& base);
CRtfCharFormat QtCharToRtf(const QTextCharFormat& f);

// Paragraph layout in twips on a block format.
void SetBlockIndentsTwips(QTextBlockFormat& f, int left, int first, int right);

// Reads RTF bytes into the document; returns what the reader could not take (empty when clean).
std::vector<CString> ReadRtfInto(std::string_view rtf, QTextDocument& doc, const QTextCharFormat& base);
// The document as RTF bytes.
std::string WriteRtfFrom(const QTextDocument& doc, const QTextCharFormat& base);
