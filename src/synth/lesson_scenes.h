#pragma once
// The scenes of the 24 tutorial lessons: each fills a dirty cloud (what the learner starts from) and its clean
// answer from the lesson's own engine.
#include "synth/lesson_points.h"

namespace zelt {

using LessonGenerator = void (*)(LessonRng&, PtList& dirty, PtList& clean);

void gen01(LessonRng&, PtList&, PtList&);
void gen02(LessonRng&, PtList&, PtList&);
void gen03(LessonRng&, PtList&, PtList&);
void gen04(LessonRng&, PtList&, PtList&);
void gen05(LessonRng&, PtList&, PtList&);
void gen06(LessonRng&, PtList&, PtList&);
void gen07(LessonRng&, PtList&, PtList&);
void gen08(LessonRng&, PtList&, PtList&);
void gen09(LessonRng&, PtList&, PtList&);
void gen10(LessonRng&, PtList&, PtList&);
void gen11(LessonRng&, PtList&, PtList&);
void gen12(LessonRng&, PtList&, PtList&);
void genC01(LessonRng&, PtList&, PtList&);
void genC02(LessonRng&, PtList&, PtList&);
void genC03(LessonRng&, PtList&, PtList&);
void genC04(LessonRng&, PtList&, PtList&);
void genC05(LessonRng&, PtList&, PtList&);
void genC06(LessonRng&, PtList&, PtList&);
void genC07(LessonRng&, PtList&, PtList&);
void genC08(LessonRng&, PtList&, PtList&);
void genC09(LessonRng&, PtList&, PtList&);
void genC10(LessonRng&, PtList&, PtList&);
void genC11(LessonRng&, PtList&, PtList&);
void genC12(LessonRng&, PtList&, PtList&);

}  // namespace zelt
