#pragma once

#ifndef RIVETTA_SERVICE_PRODUCT_VERSION
#error "The build names the program's version (RIVETTA_SERVICE_PRODUCT_VERSION)"
#endif

namespace rivetta::service
{
// The program this service was built with: a new database starts out offering its version.
inline constexpr const char* productName = "QM Rivetta";
inline constexpr const char* productVersion = RIVETTA_SERVICE_PRODUCT_VERSION;
} // namespace rivetta::service
