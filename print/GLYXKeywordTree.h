#ifndef PRINT_GLYXKEYWORDTREE_H
#define PRINT_GLYXKEYWORDTREE_H

#include <cstdio>

#include "foundation/FndStack.h"
#include "foundation/FndString.h"

// One node of the configuration tree: a top section, a section or a key
// entry.  A node owns its son (the first node of the level below) and its
// brother (the next node of its own level); destroying it destroys both,
// however long the chains are, without recursing along them.
struct GLYXKeywordNode
{
    GLYXKeywordNode(const char* keyword, int line);
    ~GLYXKeywordNode();

    // Destroys the node and everything reachable from it through sons and
    // brothers, in constant stack depth.
    static void destroyAll(GLYXKeywordNode* node);

    GLYXKeywordNode* brother;
    GLYXKeywordNode* son;
    FndString keyword;  // upper case: A-Z, 0-9, "-" and "_" only
    FndString value;    // empty for top sections and sections
    int line;           // where the header or key starts, from 1

private:
    GLYXKeywordNode(const GLYXKeywordNode&);
    GLYXKeywordNode& operator=(const GLYXKeywordNode&);
};

// Where a walk through the tree stands: index 0 the key entry, 1 the
// section, 2 the top section.
struct GLYXKeywordCursor
{
    GLYXKeywordCursor() { clear(); }
    void clear() { node[0] = node[1] = node[2] = nullptr; }

    GLYXKeywordNode* node[3];
};

// The spooler's configuration file as a tree of three levels: top sections
// ("[[NAME]]"), sections ("[NAME]") and key entries ("KEY = value"), with
// "#" comment lines and values continued on lines that begin with a blank
// or a tab.  Names are upper-cased and keep only A-Z, 0-9, "-" and "_".
// Whatever the file holds yields a tree (possibly empty); nothing is an
// error.  Every navigation that fails leaves the cursor cleared, so a
// question starts from the top each time.  Returned texts point into the
// tree and live as long as it does.
class GLYXKeywordTree
{
public:
    static const int levelEntry = 0;
    static const int levelSection = 1;
    static const int levelTopSection = 2;

    // Reads the whole stream (opened for binary reading; null gives an
    // empty tree).  The caller closes it afterwards.
    explicit GLYXKeywordTree(std::FILE* stream);
    virtual ~GLYXKeywordTree();

    bool cursorValid(int level) const;
    void toFirst(int level);
    void toNext(int level);
    // Moves to the first node of that level whose keyword is exactly name.
    void seekKeyword(int level, const char* name);
    // Seeks the top section (when given), then the section (when given).
    void enterSections(const char* sectionName, const char* topSectionName);
    // The value of the key in the section under the cursor, or null.
    const char* entryValue(const char* key);
    // The keyword under the cursor at that level (never null when valid).
    const char* keywordAtLevel(int level) const;
    // The value of the entry under the cursor, or null.
    const char* currentValue() const;
    // The value under the cursor as YES/NO, 1/0, TRUE/FALSE, ON/OFF (in any
    // case, characters other than letters, digits and "_" ignored), or
    // defaultValue for no value or any other word.
    bool currentFlag(bool defaultValue) const;

    // The first top section, for callers that walk the nodes themselves.
    const GLYXKeywordNode* root() const { return rootNode; }

private:
    GLYXKeywordTree(const GLYXKeywordTree&);
    GLYXKeywordTree& operator=(const GLYXKeywordTree&);

    int readChar();
    int readNonBlank();
    bool atEnd() const;
    void putBack(int c);
    void readEntry();
    void readHeaderName(int& level);
    void readKeyName();
    void readValue();
    void linkNode(GLYXKeywordNode* node, int level);
    void clearText();
    void appendText(char c);
    bool levelAboveValid(int level) const;

    FndStack<GLYXKeywordCursor> cursorStack;
    GLYXKeywordCursor cursor;
    GLYXKeywordNode* rootNode;
    std::FILE* input;  // only while the constructor reads
    int lineCounter;
    bool startOfLine;
    bool afterCarriageReturn;
    bool inComment;
    char* text;
    unsigned long textLength;
    unsigned long textCapacity;
};

#endif
