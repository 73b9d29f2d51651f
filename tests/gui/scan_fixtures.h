#pragma once

#include <cstdio>
#include <map>
#include <string>

namespace molvane::testing {

// Scans written for the tests as a mass and an ion current per line, every
// whole mass from 1 to 100 (or as far as given). Between the peaks a small
// uneven baseline, as an RGA reads in a quiet vacuum. The isotope ratios
// are those of the natural abundances (N2 29/28 0.73%, O2 34/32 0.41%,
// Ar 36/40 0.34%, Cl 37/35 32%).
inline std::string ColumnsScan(const std::map<int, double>& peaks, int lastMass = 100,
                               const std::string& quantity = "Ion Current [A]", double baselineLevel = 2e-14)
{
    std::string text = "Mass [amu]," + quantity + "\n";
    for (int mass = 1; mass <= lastMass; ++mass) {
        const double baseline = baselineLevel * (1.0 + 0.05 * ((mass * 37) % 11));
        const auto peak = peaks.find(mass);
        char line[64];
        std::snprintf(line, sizeof line, "%d,%.4e\n", mass, peak != peaks.end() ? peak->second : baseline);
        text += line;
    }
    return text;
}

// A small air leak: N2, O2 and Ar with their isotopes and atoms, a little
// water and CO2.
inline std::string AirLeakScan()
{
    return ColumnsScan({{2, 3e-12},     {14, 6e-11},    {16, 2.2e-11},  {17, 2.6e-12},  {18, 1.1e-11},
                        {28, 7.8e-9},   {29, 5.7e-11},  {32, 2.1e-9},   {33, 1.6e-12},  {34, 8.6e-12},
                        {36, 3.1e-13},  {40, 9.3e-11},  {44, 3.0e-12},  {45, 3.5e-14}});
}

// Air leaking into a chamber read in Torr: N2, O2, Ar and water in air's
// proportions, each with its fragments (N+, O+, OH+, Ar++ at 20) and
// isotopes, a trace of CO2. Explained by gases, it is an air leak with
// partial pressures.
inline std::string AirLeakInTorrScan()
{
    return ColumnsScan({{14, 7.8e-8},   {16, 2.2e-8},  {17, 4.6e-9},  {18, 2.0e-8},  {19, 2e-11},
                        {20, 1.6e-9},   {28, 7.8e-7},  {29, 5.7e-9},  {32, 2.0e-7},  {33, 1.6e-10},
                        {34, 8.2e-10},  {36, 3.7e-11}, {38, 7e-12},   {40, 1.1e-8},  {44, 4e-10}},
                       100, "Pressure [Torr]", 2e-12);
}

// An unbaked chamber: water and hydrogen, a little argon, and a small 28
// whose fragments (12, 14, 16) lie within the noise, so that the data
// cannot tell CO from N2 there.
inline std::string UnbakedScan()
{
    return ColumnsScan({{2, 3e-12}, {17, 2.6e-12}, {18, 1.1e-11}, {28, 6e-13}, {40, 9e-13}});
}

// Chlorine in a chamber with a little air: Cl, HCl and Cl2 with their isotopes.
inline std::string ChlorineScan()
{
    return ColumnsScan({{17, 2.3e-12}, {18, 1e-11},    {28, 2e-9},     {29, 1.5e-11}, {32, 5e-10},
                        {34, 2e-12},   {35, 2.0e-11},  {36, 1.0e-10},  {37, 6.4e-12}, {38, 3.2e-11},
                        {40, 2.4e-11}, {70, 5.0e-11},  {72, 3.2e-11},  {74, 5.1e-12}});
}

// Air with heavy fluorocarbon ions up to 264, from 1 to 300: with every
// element selected its heavy peaks have millions of compositions each.
inline std::string WideScan()
{
    return ColumnsScan({{18, 1.1e-11}, {28, 7.8e-9}, {29, 5.7e-11}, {32, 2.1e-9}, {40, 9.3e-11}, {69, 4e-11},
                        {89, 1e-11},   {127, 2e-11}, {131, 1.5e-11}, {219, 8e-12}, {264, 2e-12}},
                       300);
}

}  // namespace molvane::testing
