/*
 * Reads a configuration stream character by character into a tree of son and brother links, then
 * answers look-ups by moving a cursor over it. The constructor repeats readEntry until the stream
 * ends: a name is gathered in the shared text buffer, made into a node and linked behind the
 * cursor, and a key's value is read after that. All input passes through readChar, which evens out
 * line ends and drops comments. Look-ups use the same cursor and go from the top level down, since
 * a level can be searched only under a valid node above it.
 */
#include "print/GLYXKeywordTree.h"

#include <climits>
#include <cstdlib>
#include <new>

namespace {

const unsigned long textGrowth = 1024;

// Takes no lower-case letters: the names' characters have already passed through upperCase in
// readNonBlank.
bool isNameCharacter(int c)
{
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

int upperCase(int c)
{
    return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c;
}

} // namespace

GLYXKeywordNode::GLYXKeywordNode(const char* keyword_, int line_)
    : brother(nullptr), son(nullptr), keyword(keyword_), value(), line(line_)
{
}

GLYXKeywordNode::~GLYXKeywordNode()
{
    // Both links are cut before anything is freed, so destroyAll gets two separate chains and
    // nothing leads back to this node.
    GLYXKeywordNode* below = son;
    GLYXKeywordNode* next = brother;
    son = nullptr;
    brother = nullptr;
    destroyAll(below);
    destroyAll(next);
}

void GLYXKeywordNode::destroyAll(GLYXKeywordNode* node)
{
    // Son and brother make a binary tree; turning every son into the front
    // of the brother chain (a rotation) leaves one chain that is freed node
    // by node.  A configuration of many thousand keys in one section must
    // not cost a stack frame per key.
    while (node != nullptr) {
        // For A with sons B and C and brother D, B moves in front of A and C becomes A's first
        // son; the nodes are then freed in the order B, C, A, D.
        if (node->son != nullptr) {
            GLYXKeywordNode* first = node->son;
            node->son = first->brother;
            first->brother = node;
            node = first;
        } else {
            GLYXKeywordNode* next = node->brother;
            // With son and brother both null, the destructor run by delete finds nothing below it
            // and does not recurse.
            node->brother = nullptr;
            delete node;
            node = next;
        }
    }
}

GLYXKeywordTree::GLYXKeywordTree(std::FILE* stream)
    : cursorStack(),
      cursor(),
      rootNode(nullptr),
      input(stream),
      lineCounter(1),
      startOfLine(true),
      afterCarriageReturn(false),
      inComment(false),
      text(nullptr),
      textLength(0),
      textCapacity(0)
{
    if (input != nullptr) {
        while (!atEnd())
            readEntry();
    }
    input = nullptr;
    // While reading, the cursor marks the last node linked at each level; look-ups must start
    // without it.
    cursor.clear();
}

GLYXKeywordTree::~GLYXKeywordTree()
{
    GLYXKeywordNode::destroyAll(rootNode);
    rootNode = nullptr;
    std::free(text);
    while (!cursorStack.empty())
        cursorStack.pop();
}

bool GLYXKeywordTree::atEnd() const
{
    // True only once a read has met the end or failed, so callers test it after reading and before
    // using the character.
    return std::feof(input) != 0 || std::ferror(input) != 0;
}

void GLYXKeywordTree::putBack(int c)
{
    // Goes round readChar, whose line state stays as the character left it. Callers never put back
    // a line end, so no line is counted twice.
    std::ungetc(c, input);
}

void GLYXKeywordTree::clearText()
{
    textLength = 0;
    if (text != nullptr)
        text[0] = '\0';
}

void GLYXKeywordTree::appendText(char c)
{
    // One place is kept for the terminator.
    if (textLength + 1 >= textCapacity) {
        // Capacity 0 becomes 1024 on the first character, and the 1024th character makes it 2048,
        // as the terminator needs a place too. If realloc fails, the old block stays valid and
        // only this character is dropped.
        char* grown = static_cast<char*>(std::realloc(text, textCapacity + textGrowth));
        if (grown == nullptr)
            return;
        text = grown;
        textCapacity += textGrowth;
    }
    text[textLength++] = c;
    text[textLength] = '\0';
}

int GLYXKeywordTree::readChar()
{
    for (;;) {
        const int c = std::fgetc(input);
        if (atEnd())
            return c;
        // The line feed of a carriage return and line feed pair.
        if (c == '\n' && afterCarriageReturn && startOfLine) {
            // The carriage return was already returned as '\n' and counted. The startOfLine test
            // keeps a line feed that comes after further text as a line end of its own.
            afterCarriageReturn = false;
            continue;
        }
        if (c == '\r' || c == '\n') {
            if (lineCounter < INT_MAX)
                ++lineCounter;
            startOfLine = true;
            afterCarriageReturn = c == '\r';
            if (inComment) {
                // The comment line goes together with its own line end.
                inComment = false;
                continue;
            }
            return '\n';
        }
        // Only a "#" in the first column starts a comment; after a blank or within a value it is
        // ordinary text. As the whole line vanishes here, a comment between two lines of a value
        // does not end that value.
        if (c == '#' && startOfLine) {
            inComment = true;
            startOfLine = false;
            continue;
        }
        if (inComment)
            continue;
        startOfLine = false;
        // A zero byte would cut the text short when it is copied into a node as a C string.
        return c == '\0' ? ' ' : c;
    }
}

// Line ends are skipped like blanks, so names lose their inner spaces: "[ film box ]" gives
// FILMBOX.
int GLYXKeywordTree::readNonBlank()
{
    int c;
    do {
        c = readChar();
    } while (!atEnd() && (c == ' ' || c == '\t' || c == '\n'));
    return upperCase(c);
}

void GLYXKeywordTree::readHeaderName(int& level)
{
    // readEntry has already taken the first bracket. Two or more make a top section.
    int brackets = 1;
    int c = readNonBlank();
    while (!atEnd() && c == '[') {
        ++brackets;
        c = readNonBlank();
    }
    level = brackets == 1 ? levelSection : levelTopSection;
    if (atEnd())
        return;
    // The character that ended the count is the first of the name, or already the "]", and the
    // loop below has to see it.
    putBack(c);
    for (;;) {
        c = readNonBlank();
        if (atEnd())
            return;
        if (c == ']')
            break;
        if (isNameCharacter(c))
            appendText(static_cast<char>(c));
    }
    // For "[[A]]" the loop above took one "]" and this one takes the other; whatever stands
    // between them is dropped.
    for (int closing = brackets - 1; closing > 0;) {
        c = readNonBlank();
        if (atEnd())
            return;
        if (c == ']')
            --closing;
    }
}

// Only "=" or the end of the stream ends the name; a line end does not.
void GLYXKeywordTree::readKeyName()
{
    for (;;) {
        const int c = readNonBlank();
        if (atEnd() || c == '=')
            return;
        if (isNameCharacter(c))
            appendText(static_cast<char>(c));
    }
}

// "KEY = a", then "  b", then "NEXT" gives "a\nb": blanks at the start of each line are dropped,
// the line end between is kept, and the N in the first column stops the value. Empty lines add
// nothing, and blanks after text stay.
void GLYXKeywordTree::readValue()
{
    bool skipBlanks = true;
    bool afterLineEnd = false;
    for (;;) {
        const int c = readChar();
        if (atEnd())
            break;
        if (c == ' ' || c == '\t') {
            afterLineEnd = false;
            if (!skipBlanks)
                appendText(static_cast<char>(c));
        } else if (c == '\n') {
            if (!skipBlanks)
                appendText('\n');
            skipBlanks = true;
            afterLineEnd = true;
        } else if (afterLineEnd) {
            // A line that starts at its first column begins the next entry.
            putBack(c);
            break;
        } else {
            appendText(static_cast<char>(c));
            skipBlanks = false;
        }
    }
    while (textLength > 0 && text[textLength - 1] == '\n')
        text[--textLength] = '\0';
}

// A node goes behind the last one of its level, or becomes the first son of the node above when
// the level is still empty. With [B] current, a new [C] becomes B's brother and the key level is
// cleared, so the next key becomes C's first son.
void GLYXKeywordTree::linkNode(GLYXKeywordNode* node, int level)
{
    GLYXKeywordNode** place = nullptr;
    if (cursor.node[level] != nullptr)
        place = &cursor.node[level]->brother;
    else if (level == levelTopSection)
        place = &rootNode;
    else if (cursor.node[level + 1] != nullptr)
        place = &cursor.node[level + 1]->son;
    for (int below = 0; below < level; ++below)
        cursor.node[below] = nullptr;
    if (place == nullptr) {
        // Entries before the first section and sections before the first
        // top section belong nowhere.
        delete node;
        // The cursor stays null at this level, which tells readEntry that the node is gone.
        return;
    }
    *place = node;
    cursor.node[level] = node;
}

void GLYXKeywordTree::readEntry()
{
    int c = readNonBlank();
    // Taken after the first character is found, so that blank and comment lines before the entry
    // do not count.
    const int line = lineCounter;
    if (atEnd())
        return;
    clearText();
    int level = levelEntry;
    if (c == '[') {
        readHeaderName(level);
    } else {
        putBack(c);
        readKeyName();
    }
    GLYXKeywordNode* node = new (std::nothrow) GLYXKeywordNode(text != nullptr ? text : "", line);
    if (node != nullptr) {
        linkNode(node, level);
        // Only the pointers are compared, because linkNode may have deleted the node.
        if (cursor.node[level] != node)
            node = nullptr;
    }
    if (level != levelEntry)
        return;
    // The value is read (and so consumed) also for an entry that belongs
    // nowhere.
    clearText();
    readValue();
    if (node != nullptr && text != nullptr)
        node->value = text;
}

bool GLYXKeywordTree::levelAboveValid(int level) const
{
    return level == levelTopSection || cursorValid(level + 1);
}

// A level counts as valid only when all levels above it are set too; a key entry needs its section
// and top section.
bool GLYXKeywordTree::cursorValid(int level) const
{
    if (level < 0 || level > levelTopSection)
        return false;
    for (int l = level; l <= levelTopSection; ++l)
        if (cursor.node[l] == nullptr)
            return false;
    return true;
}

void GLYXKeywordTree::toFirst(int level)
{
    if (level < 0 || level > levelTopSection || !levelAboveValid(level)) {
        cursor.clear();
        return;
    }
    // A parent without sons leaves this level null but keeps the levels above, so another search
    // under the same parent still works.
    cursor.node[level] = level == levelTopSection ? rootNode : cursor.node[level + 1]->son;
    for (int below = 0; below < level; ++below)
        cursor.node[below] = nullptr;
}

void GLYXKeywordTree::toNext(int level)
{
    if (!cursorValid(level)) {
        cursor.clear();
        return;
    }
    cursor.node[level] = cursor.node[level]->brother;
    for (int below = 0; below < level; ++below)
        cursor.node[below] = nullptr;
}

// Starts from the first node each time, so of several equal names the first is found. Stored
// keywords are upper case, and a name with lower-case letters matches none.
void GLYXKeywordTree::seekKeyword(int level, const char* name)
{
    if (name == nullptr || level < 0 || level > levelTopSection || !levelAboveValid(level)) {
        cursor.clear();
        return;
    }
    toFirst(level);
    while (cursorValid(level) && !(cursor.node[level]->keyword == name))
        toNext(level);
}

// A null top section name keeps the current one. If the top section is not found, the section is
// not sought.
void GLYXKeywordTree::enterSections(const char* sectionName, const char* topSectionName)
{
    if (topSectionName != nullptr)
        seekKeyword(levelTopSection, topSectionName);
    if (sectionName != nullptr && cursorValid(levelTopSection))
        seekKeyword(levelSection, sectionName);
}

// A missing key leaves the section in place, so several keys can be asked for in turn after one
// enterSections.
const char* GLYXKeywordTree::entryValue(const char* key)
{
    if (!cursorValid(levelSection))
        return nullptr;
    seekKeyword(levelEntry, key);
    return currentValue();
}

const char* GLYXKeywordTree::keywordAtLevel(int level) const
{
    if (!cursorValid(level))
        return nullptr;
    return cursor.node[level]->keyword.c_str();
}

const char* GLYXKeywordTree::currentValue() const
{
    if (!cursorValid(levelEntry))
        return nullptr;
    return cursor.node[levelEntry]->value.c_str();
}

bool GLYXKeywordTree::currentFlag(bool defaultValue) const
{
    const char* value = currentValue();
    if (value == nullptr)
        return defaultValue;
    // "yes." becomes YES and gives true, while "yes please" becomes YESPLEASE and gives the
    // default.
    FndString word;
    for (const char* p = value; *p != '\0'; ++p) {
        const int c = upperCase(static_cast<unsigned char>(*p));
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')
            word += static_cast<char>(c);
    }
    static const char* const yes[] = {"YES", "1", "TRUE", "ON"};
    static const char* const no[] = {"NO", "0", "FALSE", "OFF"};
    for (const char* w : yes)
        if (word == w)
            return true;
    for (const char* w : no)
        if (word == w)
            return false;
    return defaultValue;
}
