// The interface class the maker's camera driver publishes cameras under, in
// the device world's terms: simulated cameras and test devices that stand
// in for a camera are published under it.
#pragma once

#include "camera_facts.h"
#include "world.h"

namespace cvsim {

inline const cvworld::Guid kCameraDriverClass =
    cvcam::DriverInterfaceClassAs<cvworld::Guid>();

}  // namespace cvsim
