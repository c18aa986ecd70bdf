// The program's resources: the launcher's dialog templates 101 (launcher), 102 (display page) and
// 103 (sound page), and its two 400 x 50 pictures, bitmaps 103 and 104.
#pragma once

// The launcher's caption: the program's name and its rights notice.
extern const char kLauncherCaption[];

// Makes the templates and bitmaps resources of the program; more calls change nothing.
void RegisterLauncherResources();
