/*
 * Holds one constant row per attribute: its tag, the information level it belongs to, the kind of
 * key it is and the class of its value. The rows stand in runs by level, patient first, then
 * study, series and image, and each level has exactly one unique key. Nothing here runs or changes
 * at run time. The include matters to the linker as well: a const array has internal linkage in
 * C++ unless an extern declaration, here the header's, comes first.
 */
#include "imagedb/DbAttributeTable.h"

// The rows are not sorted by tag inside a level: (0010,0030) stands before (0010,0010). A search
// by tag must therefore go through them one by one. A new row needs DB_ATTRIBUTE_COUNT raised with
// it. Too many rows do not compile, but too few do: the rest are filled with zeros, which reads as
// tag (0000,0000), patient level, unique key and date value, since those enumerators are all 0.
const DB_AttributeEntry DB_attributeTable[DB_ATTRIBUTE_COUNT] = {
    {0x0010, 0x0030, DB_LevelPatient, DB_KeyOptional, DB_ValueDate},    // PatientsBirthDate
    {0x0010, 0x0040, DB_LevelPatient, DB_KeyOptional, DB_ValueString},  // PatientsSex
    {0x0010, 0x0010, DB_LevelPatient, DB_KeyRequired, DB_ValueString},  // PatientsName
    {0x0010, 0x0020, DB_LevelPatient, DB_KeyUnique, DB_ValueString},    // PatientID
    {0x0010, 0x0032, DB_LevelPatient, DB_KeyOptional, DB_ValueTime},    // PatientsBirthTime
    {0x0010, 0x1000, DB_LevelPatient, DB_KeyOptional, DB_ValueString},  // OtherPatientIDs
    {0x0010, 0x1001, DB_LevelPatient, DB_KeyOptional, DB_ValueString},  // OtherPatientNames
    {0x0010, 0x2160, DB_LevelPatient, DB_KeyOptional, DB_ValueString},  // EthnicGroup
    {0x0010, 0x4000, DB_LevelPatient, DB_KeyOptional, DB_ValueString},  // PatientComments
    {0x0020, 0x1200, DB_LevelPatient, DB_KeyOptional, DB_ValueString},  // NumberOfPatientRelatedStudies
    {0x0020, 0x1202, DB_LevelPatient, DB_KeyOptional, DB_ValueString},  // NumberOfPatientRelatedSeries
    {0x0020, 0x1204, DB_LevelPatient, DB_KeyOptional, DB_ValueString},  // NumberOfPatientRelatedInstances
    {0x0008, 0x0020, DB_LevelStudy, DB_KeyRequired, DB_ValueDate},      // StudyDate
    {0x0008, 0x0030, DB_LevelStudy, DB_KeyRequired, DB_ValueTime},      // StudyTime
    {0x0020, 0x0010, DB_LevelStudy, DB_KeyRequired, DB_ValueString},    // StudyID
    {0x0008, 0x0050, DB_LevelStudy, DB_KeyRequired, DB_ValueString},    // AccessionNumber
    {0x0008, 0x0090, DB_LevelStudy, DB_KeyOptional, DB_ValueString},    // ReferringPhysiciansName
    {0x0008, 0x1030, DB_LevelStudy, DB_KeyOptional, DB_ValueString},    // StudyDescription
    {0x0008, 0x1060, DB_LevelStudy, DB_KeyOptional, DB_ValueString},    // NameOfPhysiciansReadingStudy
    {0x0020, 0x000D, DB_LevelStudy, DB_KeyUnique, DB_ValueUid},         // StudyInstanceUID
    {0x0020, 0x1070, DB_LevelStudy, DB_KeyOptional, DB_ValueNumber},    // OtherStudyNumbers
    {0x0008, 0x1080, DB_LevelStudy, DB_KeyOptional, DB_ValueString},    // AdmittingDiagnosesDescription
    {0x0010, 0x1010, DB_LevelStudy, DB_KeyOptional, DB_ValueString},    // PatientsAge
    {0x0010, 0x1020, DB_LevelStudy, DB_KeyOptional, DB_ValueNumber},    // PatientsSize
    {0x0010, 0x1030, DB_LevelStudy, DB_KeyOptional, DB_ValueNumber},    // PatientsWeight
    {0x0010, 0x2180, DB_LevelStudy, DB_KeyOptional, DB_ValueString},    // Occupation
    {0x0010, 0x21B0, DB_LevelStudy, DB_KeyOptional, DB_ValueString},    // AdditionalPatientHistory
    {0x0020, 0x1206, DB_LevelStudy, DB_KeyOptional, DB_ValueNumber},    // NumberOfStudyRelatedSeries
    {0x0020, 0x1208, DB_LevelStudy, DB_KeyOptional, DB_ValueNumber},    // NumberOfStudyRelatedInstances
    {0x0020, 0x0011, DB_LevelSeries, DB_KeyRequired, DB_ValueNumber},   // SeriesNumber
    {0x0020, 0x000E, DB_LevelSeries, DB_KeyUnique, DB_ValueUid},        // SeriesInstanceUID
    {0x0008, 0x0060, DB_LevelSeries, DB_KeyOptional, DB_ValueString},   // Modality
    {0x0020, 0x0013, DB_LevelImage, DB_KeyRequired, DB_ValueNumber},    // InstanceNumber
    {0x0008, 0x0018, DB_LevelImage, DB_KeyUnique, DB_ValueUid},         // SOPInstanceUID
};
