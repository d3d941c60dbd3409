// The whole-path walker in strict mode, for the strict check
// (devpath/check/): the same walk as ParseDevicePathText and
// ParseDeviceNodeText, building nothing and handing every problem to the
// reporter in text order. The text must not be null.
#pragma once

#include "devpath/parse/NodeArguments.h"
#include "uefi/Uefi.h"

void StrictWalkPath(const CHAR16* text, const PathProblemReporter& reporter);
void StrictWalkNode(const CHAR16* text, const PathProblemReporter& reporter);
