# The note window built by plain Tk, for comparison with the program's own
# start-up. Run by wish in a program directory.
wm withdraw .
toplevel .window
wm title .window Scrivlet
wm attributes .window -alpha 0.99
wm geometry .window 310x310+[expr {10 + int(rand() * 891)}]+[expr {10 + int(rand() * 491)}]
.window configure -background #333333
tkwait visibility .window
image create photo icon -file ./res/images/icons/iconx32.png
wm iconphoto . -default icon
grid columnconfigure .window {0 1 2 3 4 5 6} -weight 1
set names {new save open menu close bold italic underline strikethrough bullet code link color photo}
foreach n $names { image create photo img_$n -file res/images/iconsetx20/$n.png }
foreach n $names { image create photo img_${n}1 -file res/images/iconsetx20/${n}1.png }
frame .window.titleBar -relief flat -background #E6B905
set column 0
foreach {n cmd} {new createNewWindow save saveNote open openLink} {
    button .window.titleBar.$n -image img_$n -bd 0 -bg #E6B905 -activebackground #E6B905 -highlightthickness 0 -command $cmd
    grid .window.titleBar.$n -row 0 -column $column -padx 5 -pady 5 -sticky W
    incr column
}
frame .window.notesFrame -relief flat -background #333333 -height 240 -width 300
grid .window.notesFrame -row 1 -column 0 -columnspan 5
grid columnconfigure .window.notesFrame 0 -weight 10
grid propagate .window.notesFrame 0
text .window.notesFrame.notes -undo 1 -font {Segoe_UI 11} -background #333333 -foreground white \
    -insertbackground white -selectbackground #616161 -padx 5 -pady 10 -bd 0 -relief flat \
    -highlightthickness 0 -wrap word -height 10.5 -width 36 -tabs {0.5c 3c 5c}
grid .window.notesFrame.notes -row 0 -column 0 -rowspan 5 -columnspan 5
font create segoe_font {*}[font actual {Segoe_UI 11}]
update idletasks
font configure segoe_font -family {DejaVu Sans} -size 11
.window.notesFrame.notes configure -font segoe_font
menubutton .window.titleBar.menu -image img_menu -bd 0 -bg #E6B905 -activebackground #E6B905 -relief flat -pady 4 -highlightthickness 0
grid .window.titleBar.menu -row 0 -column 3 -padx 5 -pady 5 -sticky W
font create segoe_font_menu -family {DejaVu Sans} -size 10
foreach m {.window.titleBar.menu.m .window.titleBar.menu.m.a} {
    menu $m -tearoff 0 -bd 0 -relief solid -font segoe_font_menu -activeborderwidth 0 \
        -activebackground #c4c4c4 -activeforeground #000000 -selectcolor black
}
.window.titleBar.menu.m.a add command -label "Notes List" -command openNotesList
.window.titleBar.menu.m.a add command -label "Clear Cache" -command clearCache
.window.titleBar.menu configure -menu .window.titleBar.menu.m
set m .window.titleBar.menu.m
$m add command -label "Choose theme:"
foreach t {Blue Yellow Green Pink} { $m add radiobutton -label $t -command accent[string tolower $t] }
$m add separator
$m add command -label "Open Note" -command openFileChoose
$m add command -label "Save Note" -accelerator (Ctr+s) -command saveNote
$m add cascade -label More... -menu $m.a
$m add separator
$m add command -label Undo -accelerator (Ctr+z)
$m add command -label Redo -accelerator (Ctr+y)
$m add command -label Quit -accelerator (Ctr+q) -command windowdestroy
$m add command -label Help/About -command openReadme
button .window.titleBar.close -image img_close -bd 0 -bg #E6B905 -activebackground #E6B905 -highlightthickness 0 -pady 4 -command windowdestroy
grid .window.titleBar.close -row 0 -column 6 -padx {150 20} -sticky E
frame .window.bottom_bar -relief flat -background #242424 -pady 3
grid .window.bottom_bar -row 3 -column 0 -columnspan 10 -rowspan 1 -sticky WE
set column 1
foreach n {bold italic underline strikethrough bullet code link color photo} {
    button .window.bottom_bar.$n -image img_$n -bd 0 -bg #333333 -activebackground #333333 -fg white -padx 3 -pady 4 -highlightthickness 0
    grid .window.bottom_bar.$n -row 0 -column $column -padx 5 -pady 5 -sticky W
    incr column
}
grid .window.titleBar -row 0 -column 0 -columnspan 5 -sticky WE
