-- Betting odds per fixture: the price in force at kick-off, how far it drifted, and
-- how many finishing orders a group can end in.
with fixtures as (
    select
        f.fixture_id,
        f.kickoff_at,
        f.home_team,
        f.away_team,
        f.group_code,
        f.teams_in_group
    from __ref('stg_sports__fixtures') f
    where f.competition_code in ['EPL', 'LL', 'SA']
      and f.status not in ['postponed', 'abandoned']
      and 'friendly' not in lower(f.competition_name)
),

priced as (
    select
        fx.*,
        o.home_price,
        o.away_price,
        o.opening_home_price
    from fixtures fx
    asof left outer join __ref('stg_odds__snapshots') o
        on fx.fixture_id = o.fixture_id and fx.kickoff_at >= o.captured_at
)

select
    group_code,
    home_team,
    teams_in_group! as finishing_orders,
    (teams_in_group - 1)! / 2 as half_orders,
    avg(@(home_price - opening_home_price)) as avg_drift,
    max(@(home_price - away_price) / nullif(@(away_price), 0)) as max_spread,
    count(*) filter (where home_team in map {'ARS': 1, 'CHE': 2}) as tracked_fixtures,
    count(*) as fixtures,
from priced
group by
    group_code,
    home_team,
    teams_in_group,
order by group_code, home_team;

select player_id, season, count(*) as goals
from __ref('stg_sports__goals')
where minute not in [45, 90] and 'penalty' in lower(goal_type)
group by player_id, season,
having count(*) >= 3;

select s.sensor_id, s.ts, c.offset_value, @(s.value - c.offset_value) as error
from __ref('stg_readings') s
asof full outer join __ref('stg_calibrations') c on s.sensor_id = c.sensor_id and s.ts >= c.valid_from
asof right outer join __ref('stg_sites') x on s.sensor_id = x.sensor_id and s.ts >= x.opened_at
where 5! = 120 and @(s.value) != 0;

-- Raw odds files have no header row: columns by position.
select
    #1 as fixture_id,
    #2 as captured_at,
    max(#3) as best_home_price,
    min(#4) filter (where #4 > 1.0) as best_away_price
from read_csv('odds/*.csv', header = false)
where #2 >= date '2024-08-01'
group by #1, #2,
order by #1, #2 desc
;

-- Column-wise summary of every numeric odds column, the margin folded into the price.
select
    min(columns(* exclude (fixture_id, captured_at) replace (home_price * (1 + margin) as home_price))) as lo,
    max(columns(* exclude (fixture_id, captured_at, margin))) as hi,
    count(columns(* exclude (fixture_id))) as n
from __ref('stg_odds__snapshots')
