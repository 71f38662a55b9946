/*
 * Stores the reported runs by name and builds the goal tables printed from them. benchRecordRun
 * fills the map as runs are reported; afterwards benchPrintSummaries calls the registered
 * printers, which can fetch figures with benchRun and put them into a BenchTable. A row is judged
 * and turned into text when it is added, so print only has to align the columns.
 */
#include "bench/support/BenchSummary.h"

#include <cstdio>
#include <ostream>

namespace {

std::map<std::string, BenchRunFigures>& runs()
{
    static std::map<std::string, BenchRunFigures> all;
    return all;
}

std::vector<BenchSummary::Printer>& printers()
{
    // A local static is constructed on first use, so a static BenchSummary in another source file
    // can register before main, whatever the order of initialization.
    static std::vector<BenchSummary::Printer> all;
    return all;
}

std::string number(double value, const std::string& unit)
{
    if (value <= 0)
        return "not measured";
    char text[64];
    if (value >= 100)
        std::snprintf(text, sizeof text, "%.0f %s", value, unit.c_str());
    else if (value >= 10)
        std::snprintf(text, sizeof text, "%.1f %s", value, unit.c_str());
    else
        std::snprintf(text, sizeof text, "%.2f %s", value, unit.c_str());
    return text;
}

std::string plain(double value, const char* format)
{
    char text[32];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

} // namespace

const BenchRunFigures* benchRun(const std::string& prefix)
{
    // Names with the prefix sort together, starting at the first name not less than it, so one
    // comparison settles whether there is a match. When several match, the first in string order
    // wins: "BM_A/16" comes before "BM_A/8".
    const auto found = runs().lower_bound(prefix);
    if (found == runs().end() || found->first.compare(0, prefix.size(), prefix) != 0)
        return nullptr;
    return &found->second;
}

void benchRecordRun(const std::string& name, const BenchRunFigures& figures)
{
    // A later run of the same name replaces the earlier one.
    runs()[name] = figures;
}

BenchTable::BenchTable(const std::string& aTitle) : title(aTitle)
{
}

void BenchTable::addComparison(const std::string& figure, double ours, double other, const std::string& unit,
                               Goal kind, double goal)
{
    Row row;
    row.figure = figure;
    row.ours = number(ours, unit);
    row.other = number(other, unit);
    row.goal = (kind == OursAtMostTimes ? "ours/other <= " : "other/ours >= ") + plain(goal, "%.2f");
    // Both values must be positive before either is used as a divisor; an unmeasured row does not
    // count as a missed goal.
    if (ours <= 0 || other <= 0) {
        row.ratio = "-";
        row.verdict = "not measured";
    } else {
        // For 30 against 20, OursAtMostTimes gives 1.5, which meets a goal of 2, while
        // OtherAtLeastTimes gives 0.67, which misses a goal of 1.
        const double ratio = (kind == OursAtMostTimes) ? ours / other : other / ours;
        row.ratio = plain(ratio, "%.2f");
        // The unrounded ratio is judged, so 1.004 against an upper goal of 1 is shown as 1.00 and
        // still missed.
        const bool met = (kind == OursAtMostTimes) ? ratio <= goal : ratio >= goal;
        row.verdict = met ? "met" : "MISSED";
        if (!met)
            ++missedGoals;
    }
    rows.push_back(row);
}

void BenchTable::addRatio(const std::string& figure, double ours, double other, const std::string& unit)
{
    Row row;
    row.figure = figure;
    row.ours = number(ours, unit);
    row.other = number(other, unit);
    row.goal = "";
    const bool measured = ours > 0 && other > 0;
    row.ratio = measured ? plain(ours / other, "%.2f") : "-";
    row.verdict = measured ? "" : "not measured";
    rows.push_back(row);
}

void BenchTable::addFigure(const std::string& figure, double value, const std::string& unit, double most)
{
    Row row;
    row.figure = figure;
    row.ours = number(value, unit);
    row.other = "";
    row.ratio = "";
    // Without a bound the row carries no verdict, except to say that the value was not measured.
    if (most <= 0) {
        row.goal = "";
        row.verdict = value <= 0 ? "not measured" : "";
    } else {
        row.goal = "<= " + number(most, unit);
        if (value <= 0) {
            row.verdict = "not measured";
        } else {
            const bool met = value <= most;
            row.verdict = met ? "met" : "MISSED";
            if (!met)
                ++missedGoals;
        }
    }
    rows.push_back(row);
}

int BenchTable::missed() const
{
    return missedGoals;
}

void BenchTable::print(std::ostream& out) const
{
    Row heading;
    heading.figure = "figure";
    heading.ours = "this system";
    heading.other = "compared with";
    heading.ratio = "ratio";
    heading.goal = "goal";
    heading.verdict = "";
    // Five widths for six columns: the verdict comes last and needs no padding.
    size_t widths[5] = {0, 0, 0, 0, 0};
    std::vector<Row> all(1, heading);
    all.insert(all.end(), rows.begin(), rows.end());
    for (const Row& r : all) {
        const std::string* cells[5] = {&r.figure, &r.ours, &r.other, &r.ratio, &r.goal};
        for (int i = 0; i < 5; ++i)
            if (cells[i]->size() > widths[i])
                widths[i] = cells[i]->size();
    }
    out << title << '\n';
    for (const Row& r : all) {
        const std::string* cells[6] = {&r.figure, &r.ours, &r.other, &r.ratio, &r.goal, &r.verdict};
        std::string line = "  ";
        for (int i = 0; i < 6; ++i) {
            line += *cells[i];
            // Pads to the widest cell plus two spaces, so a 4-character cell in a 10-character
            // column gets 8.
            if (i < 5)
                line += std::string(widths[i] - cells[i]->size() + 2, ' ');
        }
        // Empty cells at the end of a row leave only padding behind, which is cut off here.
        while (!line.empty() && line.back() == ' ')
            line.pop_back();
        out << line << '\n';
    }
}

BenchSummary::BenchSummary(Printer printer)
{
    printers().push_back(printer);
}

void benchPrintSummaries(std::ostream& out)
{
    // Tables appear in the order of registration.
    for (BenchSummary::Printer printer : printers()) {
        out << '\n';
        printer(out);
    }
    out.flush();
}
