#pragma once
// The thermal zones of /sys/class/thermal: each zone's type, its current
// temperature and the lowest trip point at which the kernel cools by
// slowing the processor (passive), or reports heat (hot, critical).

#include <optional>
#include <string>
#include <vector>

struct ThermalReading {
    std::string zone;  // "thermal_zone0"
    std::string type;  // "cpu-thermal", "soc_thermal", ...
    double celsius;
    std::optional<double> tripCelsius;
};

// Zones in numeric order; none where the machine has no thermal zones.
std::vector<ThermalReading> ReadThermalZones(const std::string& root = "");
