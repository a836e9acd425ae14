import time

from Xlib import X, display as xdisplay, protocol

from harness import GameTest


def send_close(display_name, window_id):
    """What a window manager sends when its close button is pressed."""
    d = xdisplay.Display(display_name)
    try:
        window = d.create_resource_object("window", int(window_id))
        protocols = d.intern_atom("WM_PROTOCOLS")
        delete = d.intern_atom("WM_DELETE_WINDOW")
        advertised = window.get_wm_protocols() or []
        event = protocol.event.ClientMessage(window=window, client_type=protocols,
                                             data=(32, [delete, X.CurrentTime, 0, 0, 0]))
        window.send_event(event, event_mask=X.NoEventMask)
        # A round trip: a flush alone can lose the event when the connection closes.
        d.sync()
        return delete in advertised
    finally:
        d.close()


class Window(GameTest):
    def test_the_title_is_tessarn(self):
        game = self.start()
        name = self.display.run("xdotool", "getwindowname", game.window).stdout.decode().strip()
        self.assertEqual(name, "Tessarn")

    def close_and_expect_record(self, game):
        self.assertTrue(send_close(self.display.name, game.window), "the window takes WM_DELETE_WINDOW")
        self.assertEqual(game.wait_exit(), 0)
        with open(self.path("hs.txt")) as f:
            return [int(n) for n in f.read().split()]

    def test_close_from_the_menu(self):
        game = self.start()
        self.assertEqual(self.close_and_expect_record(game), [0, 0, 0])

    def test_close_from_the_help(self):
        game = self.start()
        self.open_help(game)
        self.assertEqual(self.close_and_expect_record(game), [0, 0, 0])

    def test_close_from_a_game_ends_it_and_saves_the_record(self):
        game = self.start()
        self.start_game(game, 0)
        game.key_down("Down")
        time.sleep(1.5)
        game.key_up("Down")
        score, lines, pieces = self.close_and_expect_record(game)
        self.assertGreaterEqual(pieces, 1)
