/*
 * Turns the thermal zone folders under a root into readings. The folders are globbed and put in
 * numeric order, then each is read for its temperature, type and lowest slowing trip. A zone
 * without a readable temperature is dropped, while a missing type or trip only leaves that part of
 * its reading empty.
 */
#include "probes/Thermal.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "probes/SystemFile.h"

namespace {

const char* const SLOWING_TRIP_TYPES[] = {"passive", "hot", "critical"};

std::string FirstWord(const std::string& path) {
    std::ifstream in(path);
    std::string word;
    in >> word;
    return word;
}

// The file holds thousandths of a degree: 45500 becomes 45.5. A missing file or text that is no
// number gives nullopt.
std::optional<double> ReadMilliCelsius(const std::string& path) {
    std::ifstream in(path);
    double milli = 0;
    if (in >> milli) return milli / 1000.0;
    return std::nullopt;
}

// `after` must occur in `text`, as the glob pattern ensures here; "thermal_zone12" gives 12.
int TrailingNumber(const std::string& text, const std::string& after) {
    return std::atoi(text.c_str() + text.rfind(after) + after.size());
}

bool SlowsTheProcessor(const std::string& tripType) {
    for (const char* type : SLOWING_TRIP_TYPES) {
        if (tripType == type) return true;
    }
    return false;
}

std::optional<double> LowestSlowingTrip(const std::string& zoneFolder) {
    std::optional<double> lowest;
    for (const std::string& typePath : PathsMatching(zoneFolder + "/trip_point_*_type")) {
        if (!SlowsTheProcessor(FirstWord(typePath))) continue;
        // Swaps the four letters of "type", so trip_point_0_type leads to trip_point_0_temp.
        std::string tempPath = typePath.substr(0, typePath.size() - 4) + "temp";
        std::optional<double> celsius = ReadMilliCelsius(tempPath);
        // Some drivers list unused trips at absurd temperatures.
        if (celsius && *celsius > 0 && (!lowest || *celsius < *lowest)) lowest = celsius;
    }
    return lowest;
}

}  // namespace

std::vector<ThermalReading> ReadThermalZones(const std::string& root) {
    std::vector<std::string> folders = PathsMatching(root + "/sys/class/thermal/thermal_zone*");
    // glob sorts as text, which would put thermal_zone10 before thermal_zone2.
    std::sort(folders.begin(), folders.end(), [](const std::string& a, const std::string& b) {
        return TrailingNumber(a, "thermal_zone") < TrailingNumber(b, "thermal_zone");
    });
    std::vector<ThermalReading> zones;
    for (const std::string& folder : folders) {
        std::optional<double> celsius = ReadMilliCelsius(folder + "/temp");
        if (!celsius) continue;  // a zone whose sensor cannot be read now
        zones.push_back(
            {folder.substr(folder.rfind('/') + 1), FirstWord(folder + "/type"), *celsius, LowestSlowingTrip(folder)});
    }
    return zones;
}
