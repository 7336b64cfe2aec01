// GAEB 90 reader over any bytes, in both character sets and every phase the import offers.
#include <string_view>

#include "FuzzTarget.h"
#include "exchange/formats/GaebReader.h"

TV_FUZZ_TARGET(gaeb_reader)
{
    if (size == 0)
        return 0;
    CGaebReadOptions options;
    options.Oem = data[0] & 1;
    static const int phases[] = {0, 81, 83, 84};
    options.Phase = phases[(data[0] >> 1) & 3];
    options.BidderSelected = (data[0] >> 3) & 1;
    options.TextMode = (data[0] >> 4) & 3;
    options.FileName = u"fuzz.d83";
    GaebReadBytes(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), options);
    return 0;
}
