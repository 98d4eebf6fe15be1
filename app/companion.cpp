#include "app/companion.h"

namespace kt17 {

CompanionEnder::CompanionEnder(std::string_view imageName)
    : worker_([name = std::string(imageName)] {
          try {
              EndCompanionProcesses(name);
          } catch (...) {
              // Ending the companion program is best effort; a failure here
              // must neither end the program nor reach the user.
          }
      }) {}

void CompanionEnder::join() {
    if (worker_.joinable()) {
        worker_.join();
    }
}

}  // namespace kt17
