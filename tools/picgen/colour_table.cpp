// Median-cut colour table for the generator's GIFs: deterministic (ties broken by colour value).
#include "tools/picgen/colour_table.h"

#include <algorithm>
#include <map>
#include <unordered_map>

namespace lumiro::picgen {
namespace {

// Indexes are stored as uint8_t, so the table cannot hold more than 256 entries.
constexpr size_t MAX_COLOURS = 256;

struct Entry {
    std::uint32_t colour;
    std::uint64_t count;
};

// Channel 0 is red (bits 16 to 23), 1 is green and 2 is blue.
int Channel(std::uint32_t colour, int channel) { return static_cast<int>((colour >> (16 - 8 * channel)) & 0xFF); }

struct Box {
    std::vector<Entry> entries;
    // range starts at -1 so that a box of one colour still returns channel 0 with range 0; the
    // strict comparison keeps the lower channel on ties.
    int WidestChannel(int* range) const {
        int best = 0;
        *range = -1;
        for (int c = 0; c < 3; ++c) {
            int lo = 255, hi = 0;
            for (const Entry& e : entries) {
                lo = std::min(lo, Channel(e.colour, c));
                hi = std::max(hi, Channel(e.colour, c));
            }
            if (hi - lo > *range) {
                *range = hi - lo;
                best = c;
            }
        }
        return best;
    }
    std::uint64_t Count() const {
        std::uint64_t n = 0;
        for (const Entry& e : entries) n += e.count;
        return n;
    }
    std::uint32_t Mode() const {
        // The representative is the most frequent colour rather than an average, so every table
        // entry is a colour that actually appears in the frames.
        const Entry* best = &entries.front();
        for (const Entry& e : entries)
            if (e.count > best->count) best = &e;  // entries are sorted: ties keep the smaller colour
        return best->colour;
    }
};

// Splits the box that matters most (widest range weighted by how many pixels it holds) at its
// weighted median; false when no box can be split.
bool SplitOne(std::vector<Box>* boxes) {
    size_t pick = boxes->size();
    double best = 0;
    for (size_t i = 0; i < boxes->size(); ++i) {
        const Box& b = (*boxes)[i];
        if (b.entries.size() < 2) continue;
        int range = 0;
        b.WidestChannel(&range);
        const double score = static_cast<double>(range) * static_cast<double>(b.Count());
        // Boxes with fewer than two entries are skipped; the strict > keeps the earliest box on
        // equal scores, which keeps the choice the same on every run.
        if (pick == boxes->size() || score > best) {
            pick = i;
            best = score;
        }
    }
    if (pick == boxes->size()) return false;
    Box& box = (*boxes)[pick];
    int range = 0;
    const int channel = box.WidestChannel(&range);
    std::stable_sort(box.entries.begin(), box.entries.end(), [channel](const Entry& a, const Entry& b) {
        const int ca = Channel(a.colour, channel), cb = Channel(b.colour, channel);
        // Colour breaks ties within a channel value, so equal inputs always sort the same way.
        return ca != cb ? ca < cb : a.colour < b.colour;
    });
    const std::uint64_t half = box.Count() / 2;
    std::uint64_t seen = 0;
    size_t cut = 1;
    // The cut lands after the entry where the running count reaches half; the loop never passes
    // the last entry, so neither side is empty. Counts 1, 1, 10 give half = 6 and cut = 2: {1, 1}
    // and {10}.
    for (size_t i = 0; i + 1 < box.entries.size(); ++i) {
        seen += box.entries[i].count;
        cut = i + 1;
        if (seen >= half) break;
    }
    Box upper{std::vector<Entry>(box.entries.begin() + static_cast<std::ptrdiff_t>(cut), box.entries.end())};
    box.entries.resize(cut);
    // Re-sorting by colour restores the order that Mode's tie rule depends on.
    for (Box* b : {&box, &upper})
        std::sort(b->entries.begin(), b->entries.end(), [](const Entry& x, const Entry& y) { return x.colour < y.colour; });
    boxes->push_back(std::move(upper));
    return true;
}

// Squared RGB distance; ranks the same as the true distance without a square root.
int Distance(std::uint32_t a, std::uint32_t b) {
    int d = 0;
    for (int c = 0; c < 3; ++c) {
        const int v = Channel(a, c) - Channel(b, c);
        d += v * v;
    }
    return d;
}

}  // namespace

ColourTable BuildColourTable(const std::vector<const platform::Surface*>& frames) {
    std::map<std::uint32_t, std::uint64_t> histogram;
    for (const platform::Surface* f : frames)
        for (std::uint32_t p : f->pixels) ++histogram[p & 0xFFFFFF];

    std::vector<Box> boxes(1);
    for (const auto& [colour, count] : histogram) boxes[0].entries.push_back({colour, count});
    // Stops at 256 boxes, or when every box holds a single colour, in which case each colour gets
    // its own entry.
    while (boxes.size() < MAX_COLOURS && SplitOne(&boxes)) {
    }

    ColourTable table;
    for (const Box& b : boxes)
        if (!b.entries.empty()) table.colours.push_back(b.Mode());
    // Sorting makes the table independent of the order in which boxes were split.
    std::sort(table.colours.begin(), table.colours.end());

    std::unordered_map<std::uint32_t, std::uint8_t> nearest;
    for (const auto& [colour, count] : histogram) {
        size_t best = 0;
        // Each distinct colour is matched once, with the strict < keeping the lower index on ties;
        // frames are then indexed by lookup.
        for (size_t i = 1; i < table.colours.size(); ++i)
            if (Distance(colour, table.colours[i]) < Distance(colour, table.colours[best])) best = i;
        nearest[colour] = static_cast<std::uint8_t>(best);
    }
    for (const platform::Surface* f : frames) {
        std::vector<std::uint8_t> idx(f->pixels.size());
        for (size_t i = 0; i < idx.size(); ++i) idx[i] = nearest[f->pixels[i] & 0xFFFFFF];
        table.indexes.push_back(std::move(idx));
    }
    return table;
}

}  // namespace lumiro::picgen
