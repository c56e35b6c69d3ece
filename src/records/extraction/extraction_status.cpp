// The extraction status records' readers and writers, compiled once.
#include "records/extraction/extraction_status.h"

KORVANE_CODEC_INSTANTIATE(korvane::records::ExtractionStatus);
KORVANE_CODEC_INSTANTIATE(korvane::records::ProfileExtractionStatus);
KORVANE_CODEC_INSTANTIATE(korvane::records::OpsRulesStatus);
