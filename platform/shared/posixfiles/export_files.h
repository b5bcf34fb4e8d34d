// The export command's files on a POSIX host: logs read by name, standard output and
// standard error through their descriptors.
#pragma once

#include "platform/shared/commandline/export_command.h"

ExportStreams posixExportStreams();
ErrorOutput posixErrorOutput();
