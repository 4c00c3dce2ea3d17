// TEMPORARY: stands in for the conversion run until it lands on main.
#include "convert/conversion.h"
#include "resample/errors.h"

void quorvel::RunConversion(TConversionHost&) { throw Exception("The conversion run is not built yet"); }
