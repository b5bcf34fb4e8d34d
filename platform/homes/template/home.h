// What main.cpp calls of services.cpp.
#pragma once

// Attaches the surface: before the editor runs.
void startHome();
