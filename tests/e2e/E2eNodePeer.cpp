/*
 * Builds a JSON plan, hands it to a Node script as a command-line argument and turns the script's
 * output back into events. Keys and AssociationPlan hold finished JSON fragments rather than
 * values: each adding call quotes its input at once, and json() only joins the fragments.
 * runNodePlan wraps the plans in an outer object, lets runCommand run the script to its end and
 * parses the lines it wrote, which NodeRun::of then filters.
 */
#include "tests/e2e/E2eNodePeer.h"

#include <unistd.h>

#include <sstream>

namespace e2e {

namespace {

// Nothing is escaped here, so the parts must already be valid JSON. An empty list gives "", which
// the callers' brackets turn into [] or {}.
std::string joined(const std::vector<std::string>& parts)
{
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i)
        out += (i > 0 ? "," : "") + parts[i];
    return out;
}

std::string quotedList(const std::vector<std::string>& texts)
{
    std::vector<std::string> quoted;
    for (const std::string& t : texts)
        quoted.push_back(jsonQuote(t));
    return "[" + joined(quoted) + "]";
}

} // namespace

// A tag added twice is not merged: both members appear in the JSON, in the order of the calls.
Keys& Keys::add(const std::string& tag, const std::string& value)
{
    members.emplace_back(tag, jsonQuote(value));
    return *this;
}

Keys& Keys::add(const std::string& tag, const std::string& vr, const std::string& value)
{
    members.emplace_back(tag, "{\"vr\":" + jsonQuote(vr) + ",\"value\":" + jsonQuote(value) + "}");
    return *this;
}

// The items are turned into text now, so a later change to one of the Keys objects does not reach
// this sequence.
Keys& Keys::sequence(const std::string& tag, const std::vector<Keys>& items)
{
    std::vector<std::string> parts;
    for (const Keys& k : items)
        parts.push_back(k.json());
    members.emplace_back(tag, "[" + joined(parts) + "]");
    return *this;
}

std::string Keys::json() const
{
    std::vector<std::string> parts;
    for (const auto& m : members)
        parts.push_back(jsonQuote(m.first) + ":" + m.second);
    return "{" + joined(parts) + "}";
}

AssociationPlan::AssociationPlan(const std::string& calledTitle, const std::string& callingTitle)
    : called(calledTitle), calling(callingTitle)
{
}

AssociationPlan& AssociationPlan::echo()
{
    requests.push_back("{\"type\":\"echo\"}");
    return *this;
}

// A cancelAfter of zero or less leaves the member out of the request altogether.
AssociationPlan& AssociationPlan::find(const Keys& keys, int cancelAfter)
{
    std::string r = "{\"type\":\"find\",\"keys\":" + keys.json();
    if (cancelAfter > 0)
        r += ",\"cancelAfter\":" + std::to_string(cancelAfter);
    requests.push_back(r + "}");
    return *this;
}

AssociationPlan& AssociationPlan::context(const std::string& abstractSyntax,
                                          const std::vector<std::string>& transferSyntaxes, bool asNew)
{
    contexts.push_back("{\"abstractSyntax\":" + jsonQuote(abstractSyntax) +
                       ",\"transferSyntaxes\":" + quotedList(transferSyntaxes) +
                       ",\"asNew\":" + (asNew ? "true" : "false") + "}");
    return *this;
}

std::string AssociationPlan::json() const
{
    return "{\"called\":" + jsonQuote(called) + ",\"calling\":" + jsonQuote(calling) + ",\"contexts\":[" +
           joined(contexts) + "],\"requests\":[" + joined(requests) + "]}";
}

// A negative association matches every event. An event without a numeric association reads as 0,
// so it is returned for association 0 as well.
std::vector<JsonValue> NodeRun::of(const std::string& event, int association) const
{
    std::vector<JsonValue> out;
    for (const JsonValue& e : events)
        if (e["event"].text() == event && (association < 0 || e["association"].integer() == association))
            out.push_back(e);
    return out;
}

std::string nodePeerMissing()
{
    if (findOnPath("node").empty())
        return "node is not installed (make test installs the test peers)";
    if (::access((peersDirectory() + "/node_modules/dcmjs-dimse/package.json").c_str(), R_OK) != 0)
        return "the dcmjs-dimse module is missing in tests/e2e/peers (make test installs it)";
    return "";
}

// With the default 30000 ms the script is given 27000; at 5000 or less both sides get the same
// limit.
NodeRun runNodePlan(int port, const std::vector<AssociationPlan>& associations, int timeoutMs)
{
    std::vector<std::string> parts;
    for (const AssociationPlan& a : associations)
        parts.push_back(a.json());
    // The script's own time-out comes first, so that it reports what it saw.
    const int scriptTimeout = timeoutMs > 5000 ? timeoutMs - 3000 : timeoutMs;
    const std::string plan = "{\"host\":\"127.0.0.1\",\"port\":" + std::to_string(port) +
                             ",\"timeoutMs\":" + std::to_string(scriptTimeout) + ",\"associations\":[" +
                             joined(parts) + "]}";
    NodeRun run;
    // The plan travels as a single argv element and no shell is involved, so its quotes need no
    // further escaping.
    run.command = runCommand({findOnPath("node"), peersDirectory() + "/scu.js", plan}, timeoutMs);
    std::istringstream lines(run.command.output);
    std::string line;
    while (std::getline(lines, line)) {
        // runCommand mixes standard error into the output, so lines that are not JSON objects are
        // to be expected; they stay in the transcript.
        if (line.empty() || line[0] != '{')
            continue;
        JsonValue event = JsonValue::parse(line);
        if (!event.error().empty())
            continue;
        // Without an "end" line, as after a kill at the time-out, ended stays false.
        if (event["event"].text() == "end")
            run.ended = event["ok"].text() == "true";
        run.events.push_back(std::move(event));
    }
    return run;
}

} // namespace e2e
