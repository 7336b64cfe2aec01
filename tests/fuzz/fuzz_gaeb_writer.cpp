// GAEB 90 writer: whatever the reader makes of the bytes is written in every phase and read back.
#include <string_view>

#include "FuzzTarget.h"
#include "exchange/formats/GaebReader.h"
#include "exchange/formats/GaebWriter.h"

// Reads the rest of the bytes with the reader, then writes the project it made in options taken
// from the first byte's bits.
TV_FUZZ_TARGET(gaeb_writer)
{
    if (size == 0)
        return 0;
    CGaebReadOptions read;
    read.Oem = data[0] & 1;
    // Phase 0 and a selected bidder on reading, whatever the bytes.
    read.Phase = 0;
    read.BidderSelected = 1;
    read.FileName = u"fuzz.d84";
    const CGaebReadResult in = GaebReadBytes(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), read);
    if (!in.Project)
        return 0;
    CGaebWriteOptions write;
    // 81 appears twice so that each of the four values of the two-bit index picks a phase.
    static const int phases[] = {81, 83, 84, 81};
    write.Phase = phases[(data[0] >> 1) & 3];
    write.Oem = (data[0] >> 3) & 1;
    write.ShortTextOnly = (data[0] >> 4) & 1;
    write.WithContract = (data[0] >> 5) & 1;
    write.WithPrices = (data[0] >> 6) & 1;
    const CGaebWriteResult out = GaebWriteProject(*in.Project, write);
    if (out.Result) {
        read.Oem = write.Oem;
        // The written bytes are read back in the character set they were written in.
        GaebReadBytes(out.Bytes, read);
    }
    return 0;
}
