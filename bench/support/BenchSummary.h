#ifndef BENCH_SUPPORT_BENCHSUMMARY_H
#define BENCH_SUPPORT_BENCHSUMMARY_H

#include <iosfwd>
#include <map>
#include <string>
#include <vector>

// The figures of a program's benchmarks as they were reported, and the
// tables that the program prints after its last benchmark: each figure
// beside the one it is compared with, measured in the same run, and the
// goal it is held to.
//
// A program registers a table with a static BenchSummary; the main of
// every program prints the registered tables once the benchmarks ran.

struct BenchRunFigures
{
    // Wall-clock time of one iteration, in nanoseconds.
    double realNanoseconds = 0;
    double iterations = 0;
    // The user counters, at the values the console shows.
    std::map<std::string, double> counters;
};

// The run whose name begins with prefix; null when none was reported (a
// filtered or failed benchmark).
const BenchRunFigures* benchRun(const std::string& prefix);

// Remembers a run (the main's reporter calls this).
void benchRecordRun(const std::string& name, const BenchRunFigures& figures);

// A table of goals: a line per figure, with its value, the value it is
// compared with, the ratio, the goal and whether the run met it.  A figure
// that was not measured (its benchmark filtered out, failed or, for an
// optional peer, not built) is shown as such and meets nothing.
class BenchTable
{
public:
    explicit BenchTable(const std::string& title);

    // Which way a comparison is held to its goal.
    enum Goal
    {
        // ours / other <= goal: ours costs at most goal times the other.
        OursAtMostTimes,
        // other / ours >= goal: ours is at least goal times as fast.
        OtherAtLeastTimes
    };
    // This system's figure beside the one it is compared with (the same
    // unit; a value <= 0 means "not measured").
    void addComparison(const std::string& figure, double ours, double other, const std::string& unit,
                       Goal kind, double goal);
    // This system's figure beside another, with their ratio and no goal:
    // what a goal's figures are made of.
    void addRatio(const std::string& figure, double ours, double other, const std::string& unit);
    // A single figure with an upper bound; a bound <= 0 is no goal.
    void addFigure(const std::string& figure, double value, const std::string& unit, double most);
    void print(std::ostream& out) const;
    // Rows measured that missed their goal.
    int missed() const;

private:
    struct Row
    {
        std::string figure;
        std::string ours;
        std::string other;
        std::string ratio;
        std::string goal;
        std::string verdict;
    };
    std::string title;
    std::vector<Row> rows;
    int missedGoals = 0;
};

class BenchSummary
{
public:
    typedef void (*Printer)(std::ostream& out);
    explicit BenchSummary(Printer printer);
};

// Prints every registered table (the main calls this last).
void benchPrintSummaries(std::ostream& out);

#endif
