#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "datamodel/DcmDataset.h"
#include "datamodel/DcmItem.h"
#include "datamodel/DcmObjectPool.h"
#include "datamodel/DcmSequenceOfItems.h"
#include "datamodel/DcmStringElement.h"
#include "datamodel/DcmTagConstants.h"

namespace {

// A data set of a few elements and a sequence, the kind a worklist file
// holds.
DcmDataset* makeDataset(int n)
{
    std::unique_ptr<DcmDataset> dataset(new DcmDataset);
    const std::string name = "Patient^" + std::to_string(n);
    DcmPersonName* patient = new DcmPersonName(DcmTag(DCM_PatientsName), 0);
    patient->putString(name.c_str());
    dataset->insert(patient);
    DcmUniqueIdentifier* uid = new DcmUniqueIdentifier(DcmTag(DCM_StudyInstanceUID), 0);
    uid->putString(("1.2.826.0.1.3680043.9.7777.20." + std::to_string(n)).c_str());
    dataset->insert(uid);
    DcmSequenceOfItems* steps = new DcmSequenceOfItems(DcmTag(DCM_ScheduledProcedureStepSequence), 0);
    DcmItem* step = new DcmItem;
    DcmCodeString* modality = new DcmCodeString(DcmTag(DCM_Modality), 0);
    modality->putString("MR");
    step->insert(modality);
    steps->append(step);
    dataset->insert(steps);
    return dataset.release();
}

} // namespace

// Blocks given back are handed out again whole: what a reused block held
// before never shows through, whatever sizes come and go.
TEST(DcmObjectPool, BlocksOfEverySizeComeBackWhole)
{
    std::vector<std::pair<Uint8*, size_t>> held;
    for (int round = 0; round < 3; ++round) {
        for (size_t size = 1; size <= 600; size += 7) {
            Uint8* block = static_cast<Uint8*>(dcmPoolAllocate(size));
            ASSERT_NE(nullptr, block) << size;
            for (size_t i = 0; i < size; ++i)
                block[i] = static_cast<Uint8>(size + i);
            held.emplace_back(block, size);
        }
        for (const auto& h : held) {
            for (size_t i = 0; i < h.second; ++i)
                ASSERT_EQ(static_cast<Uint8>(h.second + i), h.first[i]) << h.second;
        }
        for (const auto& h : held)
            dcmPoolRelease(h.first, h.second);
        held.clear();
    }
    dcmPoolRelease(nullptr, 40);
}

// Each thread keeps blocks of its own; a node made on one thread may still
// be deleted on another, and threads that end give back what they kept.
TEST(DcmObjectPool, NodesMadeOnOneThreadMayBeDeletedOnAnother)
{
    for (int round = 0; round < 20; ++round) {
        std::vector<DcmDataset*> made;
        std::thread maker([&made] {
            for (int n = 0; n < 50; ++n)
                made.push_back(makeDataset(n));
        });
        maker.join();
        std::thread deleter([&made] {
            for (DcmDataset* dataset : made)
                delete dataset;
            // And some of its own, freed where they were made.
            for (int n = 0; n < 10; ++n)
                delete makeDataset(n);
        });
        deleter.join();
    }
    // The blocks of the threads are this thread's to take now as well.
    std::unique_ptr<DcmDataset> mine(makeDataset(7));
    char* name = nullptr;
    DcmElement* patient = mine->getElement(0);
    ASSERT_NE(nullptr, patient);
    ASSERT_EQ(DC_Normal, patient->getString(name));
    EXPECT_STREQ("Patient^7", name);
}
