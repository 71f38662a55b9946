/*
 * Checks the UID name table, the UID generator and the list of image storage classes against fixed
 * expected values. Lookups are tried in both directions, from UID to name and back, and the image
 * list is then cross-checked through the same lookup. Generated UIDs are judged by their form,
 * their root and their last component, because address, process id and time differ from run to
 * run.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

#include "datamodel/DcmUid.h"

TEST(DcmUid, NameTable)
{
    EXPECT_EQ(132u, dcmUidNameTableCount);
    EXPECT_EQ(nullptr, dcmUidNameTable[dcmUidNameTableCount - 1].uid);
    struct Case { const char* uid; const char* name; };
    const Case cases[] = {
        {"1.2.840.10008.1.2", "LittleEndianImplicit"},
        {"1.2.840.10008.3.1.1.1", "StandardApplicationContext"},
        {"1.2.840.10008.1.1", "VerificationSOPClass"},
        {"1.2.840.10008.5.1.4.31", "FINDModalityWorklistInformationModel"},
        {"1.2.840.10008.5.1.1.27", "StoredPrintStorage"},
        {"1.2.840.10008.5.1.1.9", "BasicGrayscalePrintManagementMetaSOPClass"},
        {"1.2.840.10008.5.1.1.23", "PresentationLUTSOPClass"},
        {"1.2.840.10008.5.1.1.15", "BasicAnnotationBoxSOPClass"},
        {"1.2.840.10008.5.1.4.1.1.2", "CTImageStorage"},
        {"1.2.840.10008.5.1.4.1.1.9.1", "DRAFT_WaveformStorage"},
        {"1.2.840.10008.5.1.4.1.1.9.4.1", "BasicVoiceAudioWaveformStorage"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.name, dcmFindNameOfUID(c.uid));
        EXPECT_STREQ(c.uid, dcmFindUIDOfName(c.name));
    }
    EXPECT_EQ(nullptr, dcmFindNameOfUID(nullptr));
    EXPECT_EQ(nullptr, dcmFindNameOfUID("1.2.3"));
    EXPECT_EQ(nullptr, dcmFindUIDOfName("NoSuchSOPClass"));
    EXPECT_EQ(nullptr, dcmFindUIDOfName(nullptr));

    std::set<std::string> uids, names;
    // The last row has a null uid and just ends the table, so the loop stops one row early: with
    // 132 rows it visits 0 to 130. Building a std::string from that null pointer would be
    // undefined.
    for (Uint32 i = 0; i + 1 < dcmUidNameTableCount; ++i) {
        EXPECT_TRUE(uids.insert(dcmUidNameTable[i].uid).second) << dcmUidNameTable[i].uid;
        EXPECT_TRUE(names.insert(dcmUidNameTable[i].name).second) << dcmUidNameTable[i].name;
    }
}

namespace {

// A UID: digits and single dots, no empty component, at most 64 characters.
bool wellFormed(const std::string& uid)
{
    if (uid.empty() || uid.size() > 64 || uid.front() == '.' || uid.back() == '.')
        return false;
    for (size_t i = 0; i < uid.size(); ++i) {
        if (uid[i] == '.') {
            // Looking one character ahead stays inside the string, since a UID that ends in a dot
            // has already been turned down.
            if (uid[i + 1] == '.')
                return false;
        } else if (uid[i] < '0' || uid[i] > '9') {
            return false;
        }
    }
    return true;
}

std::string lastComponent(const std::string& uid)
{
    // Without a dot rfind gives npos, and npos + 1 wraps to 0, so the whole string comes back.
    return uid.substr(uid.rfind('.') + 1);
}

} // namespace

TEST(DcmUid, GeneratedUidsDifferInTheirCounter)
{
    char first[DCM_UID_BUFFER_SIZE];
    char second[DCM_UID_BUFFER_SIZE];
    EXPECT_EQ(first, dcmGenerateUniqueIdentifier(first));
    dcmGenerateUniqueIdentifier(second, nullptr);
    const std::string a(first), b(second);
    EXPECT_EQ(0u, a.find(DCM_SITE_UID_ROOT "."));
    EXPECT_TRUE(wellFormed(a)) << a;
    EXPECT_TRUE(wellFormed(b)) << b;
    EXPECT_NE(a, b);
    // The counter goes up by one per call, so no other UID may be generated between the two calls
    // above.
    EXPECT_EQ(std::stoul(lastComponent(a)) + 1, std::stoul(lastComponent(b)));
    // Root, address, process id, time, counter.
    EXPECT_EQ(6 + 4, static_cast<int>(std::count(a.begin(), a.end(), '.')));
}

TEST(DcmUid, LongRootsAreCutWithoutTrailingDot)
{
    for (size_t rootLength = 56; rootLength <= 70; ++rootLength) {
        std::string root;
        while (root.size() < rootLength)
            root += "1.";
        root.resize(rootLength);
        // Even lengths end in a dot, which becomes a 9, so a trailing dot in the result cannot
        // come from the root's own end.
        if (root.back() == '.')
            root.back() = '9';
        char out[DCM_UID_BUFFER_SIZE];
        // Filling with letters makes a missing terminator or an unwritten position visible, as
        // wellFormed rejects an x.
        std::memset(out, 'x', sizeof(out));
        dcmGenerateUniqueIdentifier(out, root.c_str());
        const std::string uid(out);
        EXPECT_TRUE(wellFormed(uid)) << uid;
        EXPECT_LE(uid.size(), 64u);
        // The shorter length decides how much is compared: a root of 70 characters cut to a UID of
        // 64 has to agree in those 64.
        EXPECT_EQ(0u, uid.find(root.substr(0, uid.size() < root.size() ? uid.size() : root.size())));
    }
    char out[DCM_UID_BUFFER_SIZE];
    dcmGenerateUniqueIdentifier(out, "1.2.3.");
    EXPECT_TRUE(wellFormed(out)) << out;
}

TEST(DcmUid, ImageStorageClassesAreKnownStorageClasses)
{
    ASSERT_EQ(30u, numberOfImageStorageSOPClassUIDs);
    EXPECT_STREQ("1.2.840.10008.5.1.4.1.1.2", imageStorageSOPClassUIDs[0]);
    EXPECT_STREQ("1.2.840.10008.5.1.1.29", imageStorageSOPClassUIDs[9]);
    EXPECT_STREQ("1.2.840.10008.5.1.4.1.1.77.2", imageStorageSOPClassUIDs[29]);
    std::set<std::string> seen;
    for (Uint32 i = 0; i < numberOfImageStorageSOPClassUIDs; ++i) {
        const char* uid = imageStorageSOPClassUIDs[i];
        EXPECT_TRUE(seen.insert(uid).second) << uid;
        const char* name = dcmFindNameOfUID(uid);
        // A null name has to end the test here, because strstr needs a string.
        ASSERT_NE(nullptr, name) << uid;
        EXPECT_NE(nullptr, std::strstr(name, "Storage")) << uid << " " << name;
    }
    // Neither the stored print object itself nor a presentation state is an image.
    EXPECT_EQ(0u, seen.count("1.2.840.10008.5.1.1.27"));
    EXPECT_EQ(0u, seen.count("1.2.840.10008.5.1.4.1.1.11.1"));
}
