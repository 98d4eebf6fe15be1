/*
 * Turns a refusal to start into one error box through the caller's MessageBoxes, and leaves ending
 * the program to the caller.
 */
#include "app/single_instance_report.h"

namespace kt17 {

void ReportSecondInstance(MessageBoxes& boxes, const std::string& instanceName) {
    boxes.show(kSecondInstanceText, instanceName, BoxIcon::Error);
}

void ReportNoLockPlace(MessageBoxes& boxes, const std::string& instanceName) {
    boxes.show(kNoLockPlaceText, instanceName, BoxIcon::Error);
}

}  // namespace kt17
