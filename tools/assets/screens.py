"""Screens composed the way the game draws them, to judge the pictures
together with the texts drawn over them before (or besides) running the game.
Positions, colours and sizes follow the game's own drawing."""

import numpy as np
from PIL import Image, ImageDraw

import drawing as dr
import geography as geo

WHITE = (255, 255, 255)
BLACK = (0, 0, 0)
RED = (255, 0, 0)
YELLOW = (255, 255, 0)


class Screen:
    def __init__(self, pics):
        self.pics = pics
        self.im = Image.new("RGB", (640, 480), (0, 0, 0))
        self.d = ImageDraw.Draw(self.im)
        self.size = 15

    def picture(self, name, x, y, transparent=False):
        pic = np.asarray(self.pics[name].convert("RGB"))
        h, w = pic.shape[:2]
        dst = np.asarray(self.im).copy()
        x1, y1 = min(640, x + w), min(480, y + h)
        src = pic[:y1 - y, :x1 - x]
        region = dst[y:y1, x:x1]
        if transparent:
            keep = ~np.all(src == 255, axis=-1)
            region[keep] = src[keep]
        else:
            region[:] = src
        self.im = Image.fromarray(dst)
        self.d = ImageDraw.Draw(self.im)

    def text(self, x, y, colour, text, size=None):
        fnt = dr.font(dr.GOTHIC, size or self.size)
        self.d.text((x, y), text, font=fnt, fill=colour)

    def button(self, x, y, text):
        self.picture("botan.png", x, y)
        self.text(x, y, WHITE, text)

    def markers(self, owners):
        for i, (_, x, y, _) in enumerate(geo.PROVINCES):
            self.picture(f"marker{owners[i]}.png", x, y, transparent=True)


def title_screen(pics):
    s = Screen(pics)
    s.picture("map.png", 0, 0)
    s.markers(geo.START_OWNERS)
    s.picture("title.png", 160, 80)
    s.button(256, 180, "開　始")
    s.button(256, 200, "終　了")
    return s.im


def map_screen(pics, panels):
    s = Screen(pics)
    s.picture("map.png", 0, 0)
    s.text(0, 0, BLACK, "紀元前355年 7月")
    s.text(200, 0, BLACK, "魏  富1500 兵士1320")
    s.picture("count1.png", 20, 20)
    s.picture("pause.png", 0, 20)
    owners = list(geo.START_OWNERS)
    owners[9] = 6  # 新鄭 taken by 楚, so one marker differs from the start
    s.markers(owners)
    if not panels:
        log = ["紀元前356年 趙と燕が同盟を結びました。",
               "紀元前356年 斉と楚が同盟を結びました。",
               "紀元前355年 楚が韓から新鄭を得ました。",
               "紀元前355年 韓は滅亡しました。"]
        for i, line in enumerate(log):
            s.text(0, 400 + 20 * i, WHITE, line, size=13)
    else:
        s.text(480, 400, WHITE, "邯鄲")
        s.text(480, 420, WHITE, "富   500")
        s.text(0, 400, WHITE, "趙")
        s.text(40, 400, RED, "交戦中")
        s.text(0, 420, WHITE, "富  1000")
        s.text(0, 440, WHITE, "兵士 980")
        s.text(0, 460, WHITE, "士気  10")
        s.text(100, 440, RED, "交戦国：魏")
        s.text(100, 460, YELLOW, "同盟国：燕")
        s.text(100, 400, YELLOW, "宣戦可能まで3年")
        s.button(260, 420, "同盟解消を要求")
        s.button(260, 440, "はい")
        s.button(260, 460, "いいえ")
    return s.im


def report_screen(pics):
    s = Screen(pics)
    s.im = map_screen(pics, panels=True)
    s.d = ImageDraw.Draw(s.im)
    s.picture("message.png", 200, 100)
    s.text(280, 100, WHITE, "オルドスの戦い")
    for x, rows in ((200, ("魏", "兵士1500", "士気  10")), (340, ("秦", "兵士1500", "士気  12"))):
        for i, t in enumerate(rows):
            s.text(x, 120 + 20 * i, WHITE, t)
    for i, t in enumerate(("韓", "兵士 500", "士気  10")):
        s.text(200, 200 + 20 * i, WHITE, t)
    s.text(270, 320, YELLOW, "魏・韓の勝利")
    s.text(200, 280, WHITE, "兵士 905")
    s.text(200, 300, WHITE, "兵士 302")
    s.text(340, 280, WHITE, "兵士 210")
    s.picture("dialogue.png", 500, 100)
    s.text(540, 100, WHITE, "交渉")
    s.button(500, 140, "土地の要求")
    s.button(500, 160, "同盟解消を要求")
    return s.im


def all_screens(pics):
    return {
        "title.png": title_screen(pics),
        "map-log.png": map_screen(pics, panels=False),
        "map-panels.png": map_screen(pics, panels=True),
        "report.png": report_screen(pics),
    }
