' A script client of IClipwerkFrames through the object's one IDispatch: the divide in exact
' sample frames with Array(...) lists, in place too, the progress and the floor read as
' properties, and a length that is no whole frame count refused. Run by cscript with the folder
' that holds source.wav (3 s of 8 kHz mono audio, 24000 frames):
'     cscript //nologo clipwerk_frames_test.vbs <folder>
' The script quits with the number of the first step that failed, 0 when all passed.
Option Explicit
On Error Resume Next

Const CLIPWERK_E_BUSY = &H800700AA
Const E_INVALIDARG = &H80070057
Const VBS_INVALID_ARGUMENT = 5

Dim stepNo, ok, folder, obj, value, progress, polls
stepNo = 0

Sub Expect(passed, what)
    Dim number, description
    number = Err.Number
    description = Err.Description
    On Error Resume Next
    stepNo = stepNo + 1
    If number <> 0 Then
        WScript.Echo "step " & stepNo & " (" & what & "): error 0x" & Hex(number) & " " & description
        WScript.Quit stepNo
    End If
    If passed <> True Then
        WScript.Echo "step " & stepNo & " (" & what & "): wrong result"
        WScript.Quit stepNo
    End If
    WScript.Echo "step " & stepNo & " (" & what & "): ok"
End Sub

Function Since(started)
    Since = Timer - started
    If Since < 0 Then Since = Since + 86400
End Function

' Reads the Progress property until it reaches 100; every value read is a percentage.
Sub WaitForProgress(what)
    On Error Resume Next
    Dim started
    started = Timer
    Do
        progress = -1
        progress = obj.Progress
        ok = False: ok = (VarType(progress) = vbLong And progress >= 0 And progress <= 100)
        If Err.Number <> 0 Or ok <> True Then
            Expect ok, what & ": progress " & progress
        End If
        polls = polls + 1
        If progress = 100 Then Exit Do
        If Since(started) > 60 Then Expect False, what & ": no end"
    Loop
    Expect True, what & " reached 100"
End Sub

' A new preparation once the worker of the last job has ended.
Sub DivideWhenIdle(source, names, frames, what)
    On Error Resume Next
    Dim started
    started = Timer
    Do
        Err.Clear
        obj.InitDivideFrames source, names, frames
        If Err.Number <> CLIPWERK_E_BUSY Or Since(started) > 60 Then Exit Do
    Loop
    Expect True, what
End Sub

folder = "": folder = WScript.Arguments(0)
Expect folder <> "", "the folder argument"
Set obj = Nothing
Set obj = CreateObject("ClipwerkLib.Clipwerk")
ok = False: ok = IsObject(obj)
Expect ok, "CreateObject by ProgID"

value = Empty
value = obj.AutoStopRemainSize
ok = False: ok = (VarType(value) = vbLong And value = 50)
Expect ok, "the floor as a property: " & value
obj.SetAutoStopDiskRemainSize 0
value = obj.AutoStopRemainSize
ok = False: ok = (value = 0)
Expect ok, "the floor set through IClipwerk, read as a property: " & value
progress = Empty
progress = obj.Progress
ok = False: ok = (progress = 100)
Expect ok, "the progress before any job: " & progress

' 8001 frames are 1000.125 ms: no millisecond length reaches them.
DivideWhenIdle folder & "\source.wav", Array(folder & "\f1.wav", folder & "\f2.wav", _
    folder & "\f3.wav"), Array(8001, 9999, 1), "InitDivideFrames with Array lists"
obj.DoDivide
Expect True, "DoDivide"
polls = 0
WaitForProgress "the divide"

' In place: f1.wav's first 4001 frames stay in it, the rest goes to f4.wav.
DivideWhenIdle folder & "\f1.wav", Array(folder & "\f1.wav", folder & "\f4.wav"), _
    Array(4001, 0), "InitDivideFrames in place"
obj.DoDivide
Expect True, "DoDivide in place"
WaitForProgress "the divide in place"

DivideWhenIdle folder & "\source.wav", Array(folder & "\never.wav"), Array(0), "the job has ended"
obj.InitDivideFrames folder & "\source.wav", Array(folder & "\never.wav"), Array(2.5)
value = Err.Number
Err.Clear
' VBScript reports E_INVALIDARG as its own "invalid procedure call or argument".
ok = False: ok = (value = E_INVALIDARG Or value = VBS_INVALID_ARGUMENT)
Expect ok, "a fraction of a frame refused: 0x" & Hex(value)

Set obj = Nothing
Expect True, "the object released"
WScript.Echo "all " & stepNo & " steps passed"
WScript.Quit 0
