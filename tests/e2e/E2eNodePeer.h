#ifndef TESTS_E2E_E2ENODEPEER_H
#define TESTS_E2E_E2ENODEPEER_H

// The Node peer (tests/e2e/peers/scu.js on npm's dcmjs-dimse Client): plans
// built here, run to completion, and its JSON lines read back as events.

#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/E2eJson.h"
#include "tests/e2e/E2eProcess.h"

namespace e2e {

// Query identifiers for a plan: exactly the keys added, in that order.
class Keys
{
public:
    Keys& add(const std::string& tag, const std::string& value = "");
    // A key with a VR other than the dictionary's.
    Keys& add(const std::string& tag, const std::string& vr, const std::string& value);
    Keys& sequence(const std::string& tag, const std::vector<Keys>& items);
    std::string json() const;

private:
    std::vector<std::pair<std::string, std::string>> members;  // tag, JSON value
};

// One association of a plan.
class AssociationPlan
{
public:
    explicit AssociationPlan(const std::string& called, const std::string& calling = "E2ESCU");
    AssociationPlan& echo();
    AssociationPlan& find(const Keys& keys, int cancelAfter = 0);
    // Adds transfer syntaxes to the context of the abstract syntax that the
    // requests propose, or (asNew) proposes a context of its own.
    AssociationPlan& context(const std::string& abstractSyntax, const std::vector<std::string>& transferSyntaxes,
                             bool asNew = false);
    std::string json() const;

private:
    std::string called, calling;
    std::vector<std::string> requests, contexts;
};

struct NodeRun
{
    CommandResult command;
    std::vector<JsonValue> events;  // every JSON line, in order
    bool ended = false;             // the "end" line said ok

    // The events of one kind (and of one association when given).
    std::vector<JsonValue> of(const std::string& event, int association = -1) const;
    // Everything the script wrote, for failure messages.
    std::string transcript() const { return command.output; }
};

// "" when node and the dcmjs-dimse module are there, else why not.
std::string nodePeerMissing();

// Runs the associations one after the other against 127.0.0.1:port.
NodeRun runNodePlan(int port, const std::vector<AssociationPlan>& associations, int timeoutMs = 30000);

} // namespace e2e

#endif
