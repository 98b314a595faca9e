// The benchmark groups, registered in the order the report lists them.
#pragma once

void RegisterFaultBenchmarks();
void RegisterLoadBenchmarks();
void RegisterViewBenchmarks();
void RegisterRowBenchmarks();
void RegisterFindBenchmarks();
