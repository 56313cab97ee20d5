// Identifiers of the program's resources and commands, shared by glow.rc and the program.
#pragma once

// Resources
#define IDI_GLOW_ICON 101
#define IDR_GLOW_ACCELERATORS 113
#define IDR_GLOW_MENU 141
#define IDD_DEVICE_SETTINGS 144

// Commands of the menu and the accelerators
#define IDM_CONFIG_DISPLAY 40002
#define IDM_SWITCH_FULLSCREEN 40003
#define IDM_EXIT 40006

// Controls of the settings dialog
#define CTL_DEVICE_TYPE 1000
#define CTL_ADAPTER 1002
#define CTL_DISPLAY_FORMAT 1003
#define CTL_RESOLUTION 1004
#define CTL_MULTISAMPLE_TYPE 1005
#define CTL_REFRESH_RATE 1006
#define CTL_BACK_BUFFER_FORMAT 1007
#define CTL_DEPTH_STENCIL 1008
#define CTL_VERTEX_PROCESSING 1009
#define CTL_PRESENT_INTERVAL 1010
#define CTL_MULTISAMPLE_QUALITY 1011
#define CTL_WINDOWED 1016
#define CTL_FULL_SCREEN 1018
