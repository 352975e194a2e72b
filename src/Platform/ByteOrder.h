/*
 * Names the two orders in which a value's bytes can lie.
 */
#pragma once

namespace KelmControl::Platform {

enum class ByteOrder { BigEndian, LittleEndian };

}  // namespace KelmControl::Platform
