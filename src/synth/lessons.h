#pragma once
// The tutorial lessons: 24 dirty/clean cloud pairs and a manifest for the renders that frame them.
#include <string>

#include "synth/lesson_scenes.h"
#include "synth/synth_params.h"
#include "synth/synth_progress.h"

namespace zelt {

struct LessonRow {
    const char* name;
    const char* skill;
    const char* view;
    double box[6];
    const char* afterKind;
    LessonGenerator generator;
};

int lessonCount();
// The row's name, or "" outside 0..23.
const char* lessonName(int index);
const LessonRow& lessonRow(int index);

// Writes manifest.csv and the requested lessons (all when options.lesson is negative) into the folder.
bool writeTutorialLessons(const std::string& folder, const LessonOptions& options, const SynthProgress* progress,
                          std::string* summary, std::string* error);

}  // namespace zelt
