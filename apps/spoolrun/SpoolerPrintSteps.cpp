/*
 * Anchors the destructor that runs when an implementation is deleted through the base.
 */
#include "apps/spoolrun/SpoolerPrintSteps.h"

SpoolerPrintSteps::~SpoolerPrintSteps() {}
