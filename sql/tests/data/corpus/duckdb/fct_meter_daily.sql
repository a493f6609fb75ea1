from __ref('int_energy_meter_usage')
select
    meter_id,
    period_start::date as usage_date,
    sum(kwh) as kwh,
    sum(cost) as cost,
    max(kwh) as peak_half_hour_kwh,
    arg_max(period_start, kwh) as peak_period,
    count(*) filter (where is_spike) as spikes
group by all
order by meter_id, usage_date
