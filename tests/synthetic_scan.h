#pragma once

// Scans made up for the tests, built as the readers build a scan: every
// reading goes in through MeasuredSpectrum::AddPoint. A scan is whole-mass
// readings, given one by one or made of the isotope patterns of ions and a
// noise baseline from a fixed seed, rounded as an RGA program prints them if
// asked; ColumnsText writes it as the two-column text such a program exports.
//
//     const MeasuredSpectrum air = SyntheticScan(1, 100)
//                                      .AddIon(table, Formula(table, "N2"), 1e-8)
//                                      .AddIon(table, Formula(table, "Ar"), 1e-10)
//                                      .AddNoise(1e-14)
//                                      .Round(3)
//                                      .Spectrum();

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "analysis/isotope_pattern.h"
#include "analysis/measured_spectrum.h"
#include "element_data/element_table.h"

namespace molvane::testing {

// A composition from its formula as chemists write it: "H2O", "CCl3", "Ar".
// An unknown element stops the test with its name.
inline Composition Formula(const ElementTable& table, const std::string& formula)
{
    Composition composition{};
    for (std::size_t i = 0; i < formula.size();) {
        std::string symbol(1, formula[i++]);
        if (i < formula.size() && std::islower(static_cast<unsigned char>(formula[i])))
            symbol += formula[i++];
        int count = 0;
        while (i < formula.size() && std::isdigit(static_cast<unsigned char>(formula[i])))
            count = count * 10 + (formula[i++] - '0');
        const int slot = table.FindBySymbol(symbol.size() == 1 ? symbol + " " : symbol);
        if (slot <= 0)
            throw std::invalid_argument("no element " + symbol + " in " + formula);
        composition[static_cast<std::size_t>(slot)] += count == 0 ? 1 : count;
    }
    return composition;
}

// The readings of a made-up scan. Each step changes them at once, so the
// order of the steps is the order an instrument would apply them in.
class SyntheticScan {
public:
    // Every mass from first to last read, each 0 until something is added.
    SyntheticScan(int first, int last)
    {
        for (int mass = std::max(first, 0); mass <= std::min(last, kPatternBins - 1); ++mass)
            readings_.emplace_back(mass, 0.0);
    }
    // Only these masses read, with these values, in this order.
    explicit SyntheticScan(std::vector<std::pair<int, double>> readings) : readings_(std::move(readings)) {}

    // An ion's isotope pattern times amount, what it brings over all its
    // masses. A doubly charged ion shows at half its masses; its odd masses
    // fall between two m/z and are lost.
    SyntheticScan& AddIon(const ElementTable& table, const Composition& ion, double amount, int charge = 1)
    {
        const IsotopePattern pattern = ComputeIsotopePattern(table, ion);
        for (auto& [mz, value] : readings_) {
            const long long mass = static_cast<long long>(mz) * charge;
            if (mass >= 0 && mass < kPatternBins)
                value += amount * pattern[static_cast<std::size_t>(mass)];
        }
        return *this;
    }

    // An ion's isotope pattern scaled so that its strongest mass reads height.
    SyntheticScan& AddIonAtHeight(const ElementTable& table, const Composition& ion, double height, int charge = 1)
    {
        const IsotopePattern pattern = ComputeIsotopePattern(table, ion);
        const double top = *std::max_element(pattern.begin(), pattern.end());
        return top > 0.0 ? AddIon(table, ion, height / top, charge) : *this;
    }

    // Noise between 0 and most at every mass read, in mass order from a
    // linear congruential generator: the same seed gives the same noise.
    SyntheticScan& AddNoise(double most, std::uint32_t seed = 7)
    {
        for (auto& reading : readings_) {
            seed = seed * 1664525u + 1013904223u;
            reading.second += most * (static_cast<double>(seed >> 8) / static_cast<double>(1u << 24));
        }
        return *this;
    }

    // Readings below the detection limit read 0.
    SyntheticScan& Limit(double limit)
    {
        for (auto& reading : readings_) {
            if (reading.second < limit)
                reading.second = 0.0;
        }
        return *this;
    }

    // Each reading to so many significant digits, as the program prints it.
    SyntheticScan& Round(int digits)
    {
        for (auto& reading : readings_) {
            char text[32];
            std::snprintf(text, sizeof text, "%.*g", digits, reading.second);
            reading.second = std::strtod(text, nullptr);
        }
        return *this;
    }

    // The unit the scan is in, "" when its file names none.
    SyntheticScan& Unit(std::string unit)
    {
        unit_ = std::move(unit);
        return *this;
    }

    const std::vector<std::pair<int, double>>& Readings() const { return readings_; }

    // The scan as reading ColumnsText of it gives it (for distinct masses):
    // every reading through AddPoint, where one below 0 reads as 0, in the
    // "columns" format.
    MeasuredSpectrum Spectrum() const
    {
        MeasuredSpectrum spectrum;
        for (const auto& [mass, value] : readings_) {
            if (!spectrum.AddPoint(mass, value))
                throw std::out_of_range("mass " + std::to_string(mass) + " is outside 0 to 499");
        }
        spectrum.format = "columns";
        spectrum.unit = unit_;
        return spectrum;
    }

private:
    std::vector<std::pair<int, double>> readings_;
    std::string unit_;
};

// A scan of only these readings.
inline MeasuredSpectrum ScanOf(std::vector<std::pair<int, double>> readings)
{
    return SyntheticScan(std::move(readings)).Spectrum();
}

// The reported masses of a scan as a two-column text file: a header naming
// the unit when there is one, then a mass and its reading per line, each
// number as short as reads back to the same value.
inline std::string ColumnsText(const MeasuredSpectrum& spectrum)
{
    std::string text = "Mass [amu],Ion Current" + (spectrum.unit.empty() ? "" : " [" + spectrum.unit + "]") + "\n";
    for (int mass = 0; mass < kPatternBins; ++mass) {
        if (!spectrum.Reported(mass))
            continue;
        char value[32];
        const auto written = std::to_chars(value, value + sizeof value, spectrum.At(mass));
        text += std::to_string(mass) + "," + std::string(value, written.ptr) + "\n";
    }
    return text;
}

}  // namespace molvane::testing
